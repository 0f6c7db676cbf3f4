#pragma once

#include <QString>
#include <QStringView>

// The Chinese meaning of a flag's name as the register list and the reference show it (CF:
// 进位, ZF: 零, IOPL: I/O 特权级), in any case; empty for a name that is no flag.
QString FlagMeaning(QStringView name);
