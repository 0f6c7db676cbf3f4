#pragma once

#include <QString>

#include <cstdint>

// Descriptors and selectors told in Chinese, for the register list's tips and the table views.

// "索引 1，GDT，RPL 0": the three parts of a selector.
QString SelectorText(std::uint16_t selector);

// What a descriptor's access byte (in the attributes word of SegmentCache) makes of it: 代码段,
// 数据段, 调用门, 中断门, 陷阱门, 任务门, TSS, LDT, or 保留类型 and its number.
QString DescriptorKind(std::uint16_t attributes);

// Whether the type is one of the gates (call, interrupt, trap, task), whose other fields are a
// selector and an offset rather than a base and a limit.
bool IsGate(std::uint16_t attributes);

// Every field of the attributes spelt out: the kind with its width and rights, DPL, present,
// and for segments D/B and G; one line.
QString AttributesText(std::uint16_t attributes);
