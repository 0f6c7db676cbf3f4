/*
 * Finds in QEMU's interrupt log the exceptions that led to a triple fault and words them as one
 * Chinese sentence. FaultOfLog turns the text into a MachineFault, which FaultText then words,
 * asking the caller's placeOf for the source line. Both look vectors up in one fixed table, which
 * decides whether an error code is kept and which name is shown.
 */
#include "running/FaultLog.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

struct ExceptionKind {
    int vector;
    const char* mnemonic;
    const char* name;
    bool errorCode;
};

constexpr ExceptionKind Exceptions[] = {
    {0, "#DE", "除法错误", false},       {1, "#DB", "调试异常", false},
    {2, "NMI", "不可屏蔽中断", false},   {3, "#BP", "断点", false},
    {4, "#OF", "溢出", false},           {5, "#BR", "越界", false},
    {6, "#UD", "无效操作码", false},     {7, "#NM", "设备不可用", false},
    {8, "#DF", "双重错误", true},        {9, "#MF", "协处理器段越界", false},
    {10, "#TS", "无效 TSS", true},       {11, "#NP", "段不存在", true},
    {12, "#SS", "栈段错误", true},       {13, "#GP", "一般保护错误", true},
    {14, "#PF", "页错误", true},         {16, "#MF", "浮点错误", false},
    {17, "#AC", "对齐检查", true},       {18, "#MC", "机器检查", false},
    {19, "#XM", "SIMD 浮点异常", false},
};

// Null for a vector outside the table, such as 15 or 20 and up, so callers test the result before
// using it.
const ExceptionKind* KindOf(int vector) {
    for (const ExceptionKind& kind : Exceptions)
        if (kind.vector == vector)
            return &kind;
    return nullptr;
}

// Pads with zeros to at least the given digits and never cuts: 18h with 4 digits gives 0018,
// 12345h stays 12345.
QString FaultHex(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::optional<MachineFault> FaultOfLog(std::string_view log) {
    // "check_exception old: 0xffffffff new 0xd" starts a chain (no exception was being
    // delivered); one with another old one continues it. The line after gives the exception as
    // delivered: "     0: v=0d e=0018 i=0 cpl=0 IP=0008:00007c32 pc=00007c32 ...".
    static const QRegularExpression check(
        QStringLiteral("^check_exception old: 0x([0-9a-f]+) new 0x([0-9a-f]+)"));
    // i=0 leaves out software interrupts, which QEMU logs in the same form with i=1.
    static const QRegularExpression delivered(
        QStringLiteral("^ *\\d+: v=([0-9a-f]{2}) e=([0-9a-f]{4}) i=0 cpl=\\d "
                       "IP=([0-9a-f]{4}):([0-9a-f]+) pc=([0-9a-f]+)"));
    const QStringList lines =
        QString::fromUtf8(log.data(), static_cast<qsizetype>(log.size())).split(QLatin1Char('\n'));
    std::optional<MachineFault> found;
    MachineFault current;
    bool checked = false; // the last line was a check: an exception, not an interrupt, follows
    for (const QString& line : lines) {
        // The check's own vector is not stored; it only announces the delivery line that carries
        // the details. Old 0xffffffff new 0xd, then old 0xd new 0x8, each with its delivery, gives
        // the chain 13, 8.
        if (const auto match = check.match(line); match.hasMatch()) {
            if (match.captured(1) == QLatin1String("ffffffff"))
                current = MachineFault();
            checked = true;
            continue;
        }
        // The last exception is checked but never delivered, so the flag is cleared here, or a
        // later hardware interrupt would be taken for it. A further triple fault in the log
        // replaces this result.
        if (line.startsWith(QLatin1String("Triple fault"))) {
            current.tripleFault = true;
            found = current;
            current = MachineFault();
            checked = false;
            continue;
        }
        const auto match = delivered.match(line);
        // Hardware interrupts are logged in this form too, but no check precedes them.
        if (!match.hasMatch() || !checked)
            continue;
        checked = false;
        RaisedException raised;
        raised.vector = match.captured(1).toInt(nullptr, 16);
        const ExceptionKind* kind = KindOf(raised.vector);
        // The log prints an e= field even for exceptions that push no code, so the table decides
        // whether it means anything.
        if (kind && kind->errorCode)
            raised.errorCode = match.captured(2).toUInt(nullptr, 16);
        raised.cs = static_cast<std::uint16_t>(match.captured(3).toUInt(nullptr, 16));
        raised.eip = match.captured(4).toUInt(nullptr, 16);
        raised.linear = match.captured(5).toUInt(nullptr, 16);
        current.chain.push_back(raised);
    }
    return found;
}

QString ExceptionName(int vector) {
    if (const ExceptionKind* kind = KindOf(vector))
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(kind->mnemonic),
                                           QString::fromUtf8(kind->name));
    return QStringLiteral("异常 %1h").arg(FaultHex(std::uint32_t(vector), 2));
}

QString FaultText(const MachineFault& fault,
                  const std::function<QString(std::uint32_t linear)>& placeOf) {
    QStringList after;
    // The first exception is told in full below, so only its successors are listed: 13, 8 and a
    // triple fault give "双重错误后三重错误".
    for (std::size_t i = 1; i < fault.chain.size(); ++i)
        after << QString::fromUtf8(
            KindOf(fault.chain[i].vector) ? KindOf(fault.chain[i].vector)->name : "异常");
    if (fault.tripleFault)
        after << QStringLiteral("三重错误");
    const QString ending = after.join(QStringLiteral("后")) + QStringLiteral("，机器已停止。");
    if (fault.chain.empty())
        return ending;
    const RaisedException& first = fault.chain.front();
    QString text = ExceptionName(first.vector);
    if (first.errorCode)
        text += QStringLiteral("（错误码 %1h）").arg(FaultHex(*first.errorCode, 4));
    text += QStringLiteral("：");
    // placeOf may be an empty function; the address then stands without a source line.
    const QString place = placeOf ? placeOf(first.linear) : QString();
    if (!place.isEmpty())
        text += place + QStringLiteral("，");
    text += FaultHex(first.cs, 4) + QLatin1Char(':') + FaultHex(first.eip, 8);
    return text + QStringLiteral("；") + ending;
}
