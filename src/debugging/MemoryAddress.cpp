/*
 * Turns typed text into a logical, linear or physical address, and raw bytes into dump rows.
 * ParseMemoryAddress splits at the first colon; both halves then go through Part, which tries a
 * register and after that a hexadecimal number. Without a colon it tries a label, then p with a
 * number, then a plain number, and the first that fits wins. Text that fits no form comes back as
 * an empty optional.
 */
#include "debugging/MemoryAddress.h"

namespace {

// A register by its 16-bit name, or in protected mode by its 32-bit one too ("esi").
std::optional<std::uint32_t> RegisterValue(const QString& name, const MachineState& registers,
                                           bool wide) {
    static const std::pair<const char*, Register> Names[] = {
        {"ax", Register::EAX}, {"bx", Register::EBX}, {"cx", Register::ECX}, {"dx", Register::EDX},
        {"si", Register::ESI}, {"di", Register::EDI}, {"bp", Register::EBP}, {"sp", Register::ESP},
        {"ip", Register::EIP}, {"cs", Register::CS},  {"ds", Register::DS},  {"es", Register::ES},
        {"ss", Register::SS},  {"fs", Register::FS},  {"gs", Register::GS},
    };
    const bool extended = wide && name.size() == 3 && name.front().toLower() == u'e';
    const QString shortName = extended ? name.mid(1) : name;
    for (const auto& [registerName, which] : Names)
        if (shortName.compare(QLatin1String(registerName), Qt::CaseInsensitive) == 0) {
            // The comparison relies on Register placing the segment registers from CS on: "esi"
            // becomes "si" and is taken, while "ecs" becomes "cs" and is refused.
            if (extended && which >= Register::CS)
                return std::nullopt;
            return extended ? registers[which] : registers[which] & 0xFFFF;
        }
    return std::nullopt;
}

std::optional<std::uint32_t> Number(QString text) {
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.remove(0, 2);
    else if (text.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        text.chop(1);
    bool ok = false;
    const std::uint32_t value = text.toUInt(&ok, 16);
    // Empty text, a stray character or a value past 32 bits gives none; "7C00h" has lost its h by
    // now and gives 7C00.
    return ok && !text.isEmpty() ? std::optional(value) : std::nullopt;
}

// A segment or selector is 16 bits; an offset is 16 bits in real and virtual-8086 mode and 32
// in protected mode.
std::optional<std::uint32_t> Part(const QString& text, const MachineState& registers, bool offset) {
    const bool wide = offset && (registers.mode() == CpuMode::Protected16 ||
                                 registers.mode() == CpuMode::Protected32);
    if (const auto value = RegisterValue(text, registers, wide))
        return value;
    const auto value = Number(text);
    // A number too wide for its place is refused, not cut: 12345 fails as a segment, while 100000
    // passes as an offset in protected mode.
    return value && (wide || *value <= 0xFFFF) ? value : std::nullopt;
}

} // namespace

std::optional<Address> ParseMemoryAddress(QString text, const ProgramSet& programs,
                                          const MachineState& registers) {
    text = text.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const auto segment = Part(text.left(colon).trimmed(), registers, false);
        const auto offset = Part(text.mid(colon + 1).trimmed(), registers, true);
        if (!segment || !offset)
            return std::nullopt;
        // The cast loses nothing, because Part without the offset flag yields at most FFFF.
        return Address::logical(static_cast<std::uint16_t>(*segment), *offset);
    }
    // A label first: "bad" or "cafe" may well name one.
    if (const auto label = programs.labelAddress(text.toStdString()))
        return Address::linear(*label);
    // "p 100000h": physical, past paging.
    if (text.startsWith(QLatin1Char('p'), Qt::CaseInsensitive))
        if (const auto physical = Number(text.mid(1).trimmed()))
            return Address::physical(*physical);
    // A bare register name that is no label gets no result here, since registers are looked up
    // just beside a colon.
    if (const auto linear = Number(text))
        return Address::linear(*linear);
    return std::nullopt;
}

QStringList MemoryLines(std::uint32_t linear, std::string_view bytes) {
    QStringList lines;
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        QString hex;
        QString chars;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                const auto byte = static_cast<unsigned char>(bytes[i]);
                hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
                chars += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QLatin1Char('.');
            } else {
                // Three blanks stand in for a missing byte, so a short last row keeps its
                // character column in line.
                hex += QLatin1String("   ");
            }
        }
        // One arg call with three strings fills the places in a single pass, so a %1 among the
        // dumped characters is not taken for a placeholder. The address has at least five digits:
        // 7C00 shows as 07C00.
        lines << QStringLiteral("%1  %2 %3")
                     .arg(QStringLiteral("%1").arg(linear + row, 5, 16, QLatin1Char('0')).toUpper(),
                          hex, chars);
    }
    return lines;
}
