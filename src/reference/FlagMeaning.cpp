/*
 * Scans a short constant table from the top, ignoring case, and builds a new string from the first
 * match.
 */
#include "reference/FlagMeaning.h"

namespace {

struct FlagName {
    // Compared as Latin-1, whereas the meaning is decoded as UTF-8.
    const char* name;
    const char* meaning;
};

constexpr FlagName FlagNames[] = {
    {"CF", "进位"},           {"PF", "奇偶"},         {"AF", "辅助进位"}, {"ZF", "零"},
    {"SF", "符号"},           {"TF", "陷阱"},         {"IF", "中断允许"}, {"DF", "方向"},
    {"OF", "溢出"},           {"IOPL", "I/O 特权级"}, {"NT", "嵌套任务"}, {"RF", "恢复"},
    {"VM", "虚拟 8086 模式"},
};

} // namespace

QString FlagMeaning(QStringView name) {
    for (const FlagName& flag : FlagNames)
        if (name.compare(QLatin1String(flag.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(flag.meaning);
    return {};
}
