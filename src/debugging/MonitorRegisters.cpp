/*
 * Reads segment, table and control registers out of a register dump in text form. Three patterns
 * pick out the lines, and what they capture goes into a copy of the state. The copy replaces the
 * caller's state at the end, once the expected number of lines has been found, so a partial dump
 * changes nothing.
 */
#include "debugging/MonitorRegisters.h"

#include <QRegularExpression>
#include <QString>

namespace {

std::uint32_t HexField(const QRegularExpressionMatch& match, int field) {
    // No success check is needed: the patterns capture four or eight hexadecimal digits, which fit
    // 32 bits.
    return match.captured(field).toUInt(nullptr, 16);
}

// "CS =0008 00000000 ffffffff 00cf9a00 ...": selector, base, limit (in bytes) and the
// descriptor's high word, whose bits 8–23 are the access byte and the flags.
SegmentRegister SegmentOf(const QRegularExpressionMatch& match) {
    SegmentRegister held;
    held.selector = static_cast<std::uint16_t>(HexField(match, 2));
    held.cache.base = HexField(match, 3);
    held.cache.limit = HexField(match, 4);
    const std::uint32_t high = HexField(match, 5);
    // The access byte goes to bits 0–7 and the flags to bits 12–15: 00cf9a00 gives 9A and C, hence
    // C09A. The nibble between them, F here, belongs to the limit and is dropped, as the limit has
    // its own field.
    held.cache.attributes =
        static_cast<std::uint16_t>(((high >> 8) & 0xFF) | ((high >> 20) & 0xF) << 12);
    held.cache.known = true;
    return held;
}

} // namespace

bool ApplyMonitorRegisters(std::string_view text, MachineState& state) {
    // The digits must be lowercase and of exactly these widths; a dump with sixteen-digit bases
    // does not match and makes the call fail.
    static const QRegularExpression segmentLine(
        QStringLiteral("^(ES|CS|SS|DS|FS|GS|LDT|TR) *=([0-9a-f]{4}) ([0-9a-f]{8}) ([0-9a-f]{8}) "
                       "([0-9a-f]{8})"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression tableLine(
        QStringLiteral("^(GDT|IDT)= *([0-9a-f]{8}) ([0-9a-f]{8})"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression controlLine(
        QStringLiteral("^CR0=([0-9a-f]{8}) CR2=([0-9a-f]{8}) CR3=([0-9a-f]{8}) CR4=([0-9a-f]{8})"),
        QRegularExpression::MultilineOption);
    const QString shown =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).remove(u'\r');

    MachineState read = state;
    int segments = 0;
    for (const QRegularExpressionMatch& match : segmentLine.globalMatch(shown)) {
        // The pattern admits just eight names, so what is left at the end of the chain below can
        // be nothing but GS.
        const QString name = match.captured(1);
        const SegmentRegister held = SegmentOf(match);
        if (name == QLatin1String("LDT"))
            read.ldtr = held;
        else if (name == QLatin1String("TR"))
            read.tr = held;
        else
            read.segment(name == QLatin1String("ES")   ? Segment::ES
                         : name == QLatin1String("CS") ? Segment::CS
                         : name == QLatin1String("SS") ? Segment::SS
                         : name == QLatin1String("DS") ? Segment::DS
                         : name == QLatin1String("FS") ? Segment::FS
                                                       : Segment::GS) = held;
        ++segments;
    }
    int tables = 0;
    for (const QRegularExpressionMatch& match : tableLine.globalMatch(shown)) {
        // The reference points into the copy, so the caller's tables are still untouched here.
        TableRegister& table = match.captured(1) == QLatin1String("GDT") ? read.gdtr : read.idtr;
        table.base = HexField(match, 2);
        // The dump prints eight digits, but the limit of these registers is 16 bits wide.
        table.limit = static_cast<std::uint16_t>(HexField(match, 3));
        ++tables;
    }
    const QRegularExpressionMatch control = controlLine.match(shown);
    // Eight is the six segment registers plus LDT and TR. The lines are counted, not checked for
    // being distinct.
    if (segments != 8 || tables != 2 || !control.hasMatch())
        return false;
    // The array is indexed by register number; CR1 has no value in the line, so 0 holds its place.
    read.control = {HexField(control, 1), 0, HexField(control, 2), HexField(control, 3),
                    HexField(control, 4)};
    state = read;
    return true;
}
