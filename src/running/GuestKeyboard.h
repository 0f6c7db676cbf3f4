#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <vector>

// One change of the guest's keyboard: a PC key (a QEMU key name) going down or up.
struct GuestKeyEvent {
    QString code;
    bool down = true;
    bool operator==(const GuestKeyEvent&) const = default;
};

// A key as the window system reported it going down or up.
struct HostKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // Tells a key's press from another's and finds its release: the scan code where the
    // platform gives one, else the Qt key.
    quint32 identity = 0;
    // The X key symbol, which tells the right-hand modifiers from the left ones; 0 where unknown.
    quint32 symbol = 0;
    bool autoRepeat = false;
};

// The guest's keyboard following the host's: each key goes down when it is pressed here and up
// when it is released, so that a program sees a key held for as long as it is held. A held key
// repeats as a PC keyboard's does, by its make code again without a release between: the host's
// auto-repeat, which X reports as release and press pairs, never reaches the guest as a release.
// A key that types its character with modifiers the user does not hold (a "!" typed on a layout
// where it is not Shift+1) is wrapped in them for as long as it is held.
class GuestKeyboard {
public:
    QList<GuestKeyEvent> press(const HostKey& key);
    QList<GuestKeyEvent> release(const HostKey& key);
    // Every key still down goes up, the last pressed first: the keyboard went elsewhere.
    QList<GuestKeyEvent> releaseAll();

private:
    struct Held {
        quint32 identity;
        QStringList codes; // as they went down: added modifiers, then the key
    };
    bool modifierHeld(const QString& code) const;

    std::vector<Held> m_held;
};
