/*
 * Puts selectors and descriptor attributes into Chinese words. The attributes word has the access
 * byte in its low half and the D/B and G flags in bits 14 and 15. The S bit decides how the low
 * four bits are read: as rights of a code or data segment, or as the number of a system type.
 * DescriptorKind and IsGate make that split, and AttributesText builds on both to describe the
 * whole word.
 */
#include "debugging/DescriptorText.h"

#include <QStringList>

namespace {

constexpr std::uint16_t SegmentFlag = 0x0010; // S: a code or data segment, not a system one
constexpr std::uint16_t CodeFlag = 0x0008;    // in a segment's type

int SystemType(std::uint16_t attributes) {
    return attributes & 0x0F;
}

bool IsSegment(std::uint16_t attributes) {
    return (attributes & SegmentFlag) != 0;
}

// The system types that come in a 16-bit and a 32-bit form: bit 3 of the type tells which.
bool Is32BitSystem(std::uint16_t attributes) {
    return (SystemType(attributes) & 0x8) != 0;
}

} // namespace

// Bits 3 and up are the index, bit 2 the table, bits 0 and 1 the RPL: 0x0017 reads 索引 2，LDT，RPL 3.
QString SelectorText(std::uint16_t selector) {
    return QStringLiteral("索引 %1，%2，RPL %3")
        .arg(selector >> 3)
        .arg((selector & 4) ? QStringLiteral("LDT") : QStringLiteral("GDT"))
        .arg(selector & 3);
}

QString DescriptorKind(std::uint16_t attributes) {
    // Has to come first: a code segment with type bits A would otherwise be taken for reserved
    // system type A.
    if (IsSegment(attributes))
        return (attributes & CodeFlag) ? QStringLiteral("代码段") : QStringLiteral("数据段");
    switch (SystemType(attributes)) {
    case 0x1:
    case 0x3:
    case 0x9:
    case 0xB:
        return QStringLiteral("TSS");
    case 0x2:
        return QStringLiteral("LDT");
    case 0x4:
    case 0xC:
        return QStringLiteral("调用门");
    case 0x5:
        return QStringLiteral("任务门");
    case 0x6:
    case 0xE:
        return QStringLiteral("中断门");
    case 0x7:
    case 0xF:
        return QStringLiteral("陷阱门");
    default:
        // The number is in hex and toUpper covers the whole text, so type A reads 保留类型 AH.
        return QStringLiteral("保留类型 %1h").arg(SystemType(attributes), 0, 16).toUpper();
    }
}

bool IsGate(std::uint16_t attributes) {
    // A segment's type bits can equal a gate's number, so segments are ruled out before the
    // switch.
    if (IsSegment(attributes))
        return false;
    switch (SystemType(attributes)) {
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0xC:
    case 0xE:
    case 0xF:
        return true;
    default:
        return false;
    }
}

QString AttributesText(std::uint16_t attributes) {
    QStringList parts;
    const int type = SystemType(attributes);
    if (IsSegment(attributes)) {
        // For example 0xC09A has S set, type A, P, D/B and G set, and gives a 32-bit readable code
        // segment, DPL 0, present, D/B=1, G=1 with the limit in 4 KB units.
        const bool big = (attributes & 0x4000) != 0;
        QString kind = QStringLiteral("%1 位%2").arg(big ? 32 : 16).arg(DescriptorKind(attributes));
        if (attributes & CodeFlag) {
            // The same bits mean different things by kind: bit 1 is readable for code but writable
            // for data, bit 2 is conforming for code but expand-down for data.
            kind += (type & 0x2) ? QStringLiteral("，可读") : QStringLiteral("，只执行");
            if (type & 0x4)
                kind += QStringLiteral("，一致");
        } else {
            kind += (type & 0x2) ? QStringLiteral("，可写") : QStringLiteral("，只读");
            if (type & 0x4)
                kind += QStringLiteral("，向下扩展");
        }
        if (type & 0x1)
            kind += QStringLiteral("，已访问");
        parts << kind;
    } else {
        QString kind = DescriptorKind(attributes);
        // An LDT and a task gate have one form; the reserved types have none.
        const bool sized =
            type != 0x0 && type != 0x2 && type != 0x5 && type != 0x8 && type != 0xA && type != 0xD;
        if (sized)
            // A Latin name keeps a space from the Chinese before it: "32 位 TSS".
            kind = QStringLiteral("%1 位%2%3")
                       .arg(Is32BitSystem(attributes) ? 32 : 16)
                       .arg(kind.front().isLetter() && kind.front().unicode() < 0x80
                                ? QStringLiteral(" ")
                                : QString(),
                            kind);
        // Types 3 and B are the busy forms of TSS types 1 and 9.
        if (type == 0x3 || type == 0xB)
            kind += QStringLiteral("，忙");
        parts << kind;
    }
    parts << QStringLiteral("DPL %1").arg(attributes >> 5 & 3);
    parts << ((attributes & 0x0080) ? QStringLiteral("存在") : QStringLiteral("不存在"));
    // Gates have no limit to scale.
    if (!IsGate(attributes)) {
        parts << QStringLiteral("D/B=%1").arg(attributes >> 14 & 1);
        parts << ((attributes & 0x8000) ? QStringLiteral("G=1（界限以 4 KB 为单位）")
                                        : QStringLiteral("G=0（界限以字节为单位）"));
    }
    return parts.join(QStringLiteral("；"));
}
