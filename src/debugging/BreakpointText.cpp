/*
 * Turns a typed address into an Address, and breakpoints into the Chinese texts that describe
 * them. Parsing looks for a prefix naming the space first, then for a colon, and reads each number
 * through HexNumber, so a failure at any step leaves an empty optional and a sentence in `why`.
 * The functions for display switch over the breakpoint's enums, and BreakpointPlaceText builds on
 * the others. None of them keeps state, so they can be called in any order.
 */
#include "debugging/BreakpointText.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// A hexadecimal number with or without "0x" or "h"; none, with why, where it is not one or
// needs more than 32 bits.
std::optional<std::uint32_t> HexNumber(const QString& typed, QString* why) {
    // Only one of the two marks is taken off: "0x10h" loses its "0x", keeps its h, and is refused
    // by the digit check below.
    QString text = typed.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.remove(0, 2);
    else if (text.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        text.chop(1);
    // A bare "0x" or "h" is empty by now as well; the typed text tells it from nothing typed at
    // all.
    if (text.isEmpty()) {
        *why = typed.trimmed().isEmpty()
                   ? QStringLiteral("缺少数值。")
                   : QStringLiteral("“%1”不是十六进制数。").arg(typed.trimmed());
        return std::nullopt;
    }
    // Checking the digits first keeps the two errors apart: "7G00" is not hexadecimal, while
    // "123456789" is, and fails below for its size.
    for (const QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) {
            *why = QStringLiteral("“%1”不是十六进制数。").arg(typed.trimmed());
            return std::nullopt;
        }
    // Read as 64 bits so that a number just too large, such as 100000000, converts and is caught
    // by the comparison; `ok` is false only for what 64 bits cannot hold either.
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    if (!ok || value > std::numeric_limits<std::uint32_t>::max()) {
        *why = QStringLiteral("“%1”超出 32 位。").arg(typed.trimmed());
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The text after a prefix that names the space ("p", "物理", "线性"), or none where it has none.
std::optional<QString> After(const QString& text, std::initializer_list<QLatin1String> latin,
                             const QString& chinese) {
    // No space is needed after the Chinese prefix, since it cannot be part of a number: "物理7C00"
    // works.
    if (text.startsWith(chinese))
        return text.mid(chinese.size()).trimmed();
    // A Latin prefix counts only with a space behind it. "p 7c00" is physical; "p7c00" is taken
    // for a plain number and refused because of the p.
    for (const QLatin1String prefix : latin)
        if (text.startsWith(prefix, Qt::CaseInsensitive) && text.size() > prefix.size() &&
            text[prefix.size()].isSpace())
            return text.mid(prefix.size()).trimmed();
    return std::nullopt;
}

// `digits` is a least width, filled with zeros; a longer value is not cut, so 0x12345 with 4
// digits gives "12345".
QString Hex(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::optional<Address> ParseBreakpointAddress(const QString& typed, QString* why) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        *why = QStringLiteral("请输入地址。");
        return std::nullopt;
    }
    const auto physical = After(text, {QLatin1String("p")}, QStringLiteral("物理"));
    // Linear has no Latin prefix because a number without prefix or colon is linear anyway.
    const auto linear = After(text, {}, QStringLiteral("线性"));
    if (physical || linear) {
        const QString number = physical ? *physical : *linear;
        // Tested before the conversion, so that "物理 0:7C00" is told what is wrong with its form,
        // not that "0:7C00" is no number.
        if (number.contains(QLatin1Char(':'))) {
            *why = QStringLiteral("%1地址不能写成 段:偏移。")
                       .arg(physical ? QStringLiteral("物理") : QStringLiteral("线性"));
            return std::nullopt;
        }
        const auto value = HexNumber(number, why);
        if (!value)
            return std::nullopt;
        return physical ? Address::physical(*value) : Address::linear(*value);
    }
    // Split at the first colon; a second one stays in the offset, where HexNumber refuses it.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        const auto value = HexNumber(text, why);
        return value ? std::optional(Address::linear(*value)) : std::nullopt;
    }
    const QString segmentText = text.left(colon).trimmed();
    const QString offsetText = text.mid(colon + 1).trimmed();
    if (segmentText.isEmpty() || offsetText.isEmpty()) {
        *why = QStringLiteral("“%1”缺少%2。")
                   .arg(text, segmentText.isEmpty() ? QStringLiteral("段或选择子")
                                                    : QStringLiteral("偏移"));
        return std::nullopt;
    }
    const auto segment = HexNumber(segmentText, why);
    if (!segment)
        return std::nullopt;
    // Must come before the cast below, which would silently turn segment 10000 into 0. The offset
    // may use all 32 bits.
    if (*segment > 0xFFFF) {
        *why = QStringLiteral("段或选择子“%1”超出 16 位。").arg(segmentText);
        return std::nullopt;
    }
    const auto offset = HexNumber(offsetText, why);
    if (!offset)
        return std::nullopt;
    return Address::logical(static_cast<std::uint16_t>(*segment), *offset);
}

QString BreakpointAddressText(const Address& address) {
    switch (address.space) {
    case AddressSpace::Logical:
        // The offset takes eight digits only where four are too few: 0008:7C00, but 0008:00010000.
        return Hex(address.segment, 4) + QLatin1Char(':') +
               Hex(address.offset, address.offset > 0xFFFF ? 8 : 4);
    case AddressSpace::Linear:
        return QStringLiteral("线性 ") + Hex(address.offset, 8);
    case AddressSpace::Physical:
        return QStringLiteral("物理 ") + Hex(address.offset, 8);
    }
    return {};
}

QString BreakpointAccessText(Breakpoint::Access access) {
    switch (access) {
    case Breakpoint::Access::Write:
        return QStringLiteral("写入");
    case Breakpoint::Access::Read:
        return QStringLiteral("读取");
    case Breakpoint::Access::Any:
        return QStringLiteral("访问");
    }
    return {};
}

QString BreakpointKindText(const Breakpoint& breakpoint) {
    switch (breakpoint.kind) {
    case Breakpoint::Kind::Address:
        return QStringLiteral("地址");
    case Breakpoint::Kind::Interrupt:
        return QStringLiteral("中断");
    case Breakpoint::Kind::ModeChange:
        return QStringLiteral("模式切换");
    case Breakpoint::Kind::Watch:
        return QStringLiteral("监视") + BreakpointAccessText(breakpoint.access);
    }
    return {};
}

QString BreakpointModeText(Breakpoint::Mode mode) {
    switch (mode) {
    case Breakpoint::Mode::Any:
        return QStringLiteral("任意模式切换");
    case Breakpoint::Mode::Protected:
        return QStringLiteral("实模式 → 保护模式");
    case Breakpoint::Mode::Real:
        return QStringLiteral("保护模式 → 实模式");
    case Breakpoint::Mode::PagingOn:
        return QStringLiteral("开启分页");
    case Breakpoint::Mode::PagingOff:
        return QStringLiteral("关闭分页");
    }
    return {};
}

QString BreakpointPlaceText(const Breakpoint& breakpoint) {
    switch (breakpoint.kind) {
    case Breakpoint::Kind::Address:
        return BreakpointAddressText(breakpoint.address);
    case Breakpoint::Kind::Interrupt: {
        QString text = QStringLiteral("int %1h").arg(Hex(breakpoint.vector, 2));
        if (breakpoint.ah)
            text += QStringLiteral(", AH=%1h").arg(Hex(*breakpoint.ah, 2));
        return text;
    }
    case Breakpoint::Kind::ModeChange:
        return BreakpointModeText(breakpoint.mode);
    case Breakpoint::Kind::Watch:
        // Only a watch goes on past the switch; the rest of the function is its text.
        break;
    }
    const QString bytes = QStringLiteral("%1 字节").arg(breakpoint.length);
    // A watch with a label shows the label, the file's name without its folders and the length, in
    // place of the address range.
    if (!breakpoint.label.isEmpty())
        return QStringLiteral("%1（%2，%3）")
            .arg(breakpoint.label, QFileInfo(breakpoint.file).fileName(), bytes);
    const Address& first = breakpoint.address;
    // The end is the last byte watched, not the one after it: B8000 with 160 bytes ends at B809F.
    // A length of 0 counts as 1, which keeps the end from falling before the start.
    const std::uint32_t last = first.offset + std::max<std::uint32_t>(breakpoint.length, 1) - 1;
    // The end is widened by its own value, not the start's: a logical range from offset FFF0 with
    // 32 bytes ends at 1000F and is shown as 0001000F.
    const int digits = first.space == AddressSpace::Logical && last <= 0xFFFF ? 4 : 8;
    return QStringLiteral("%1–%2（%3）")
        .arg(BreakpointAddressText(first), Hex(last, digits), bytes);
}
