#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

// The PC keys (QEMU's key names, "qcode"s) that type what a key press typed here: the modifiers
// first, then the key. Printable ASCII goes by the character, on a US keyboard as the BIOS
// expects it, so that Shift+1 on any layout that types "!" types "!"; other keys go by what
// they are. Empty for a key the PC has no equivalent of.
QStringList GuestKeyCodes(int key, Qt::KeyboardModifiers modifiers, const QString& text);
