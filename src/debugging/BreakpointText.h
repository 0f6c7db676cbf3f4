#pragma once

#include "debugging/Address.h"
#include "debugging/BreakpointList.h"

#include <QString>

#include <optional>

// The texts of the breakpoints beyond the margins': an address as the student types it, and each
// breakpoint's kind and place as the 断点 dock shows them.

// "段:偏移" or "选择子:偏移" as a logical address ("0000:7C00", "0x8:10h"), a linear address
// ("7C00h", "0x7c00", "线性 7C00"), a physical one after "p" or "物理" ("p 0x7c00",
// "物理 7C00h"); every number hexadecimal, with or without "h" or "0x". None where the text is
// not one, with what is wrong in `why`.
std::optional<Address> ParseBreakpointAddress(const QString& text, QString* why);

// "0000:7C00", "线性 00007C00", "物理 00007C00": read back by ParseBreakpointAddress.
QString BreakpointAddressText(const Address& address);

// 地址, 中断, 模式切换, 监视写入, 监视读取 or 监视访问.
QString BreakpointKindText(const Breakpoint& breakpoint);

// Where or on what it stops: its address, "int 13h, AH=02h", "实模式 → 保护模式", a watch's
// range or label with its length.
QString BreakpointPlaceText(const Breakpoint& breakpoint);

// A mode change as its place says it: "实模式 → 保护模式", "开启分页", ...
QString BreakpointModeText(Breakpoint::Mode mode);

// 写入, 读取 or 访问.
QString BreakpointAccessText(Breakpoint::Access access);
