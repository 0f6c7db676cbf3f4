/*
 * Cuts a path or a file name in two at the last occurrence of one character, and reports whether
 * that character was found.
 */
#include "assembling/SplitPath.h"

#include <utility>

namespace {

#ifdef _WIN32
constexpr char NativeSeparator = '\\';
#else
constexpr char NativeSeparator = '/';
#endif

} // namespace

bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t at = path.rfind(NativeSeparator);
    if (at == std::string::npos)
        return false;
    // Both parts are taken before either output is written, in case an output is the input.
    std::string head = path.substr(0, at + 1);
    std::string tail = path.substr(at + 1);
    folder = std::move(head);
    name = std::move(tail);
    return true;
}

bool SplitExt(const std::string& name, std::string& base, std::string& ext) {
    // "a.b.asm" gives "a.b" and "asm"; ".asm" gives an empty base, and "asm." an empty ext.
    const std::size_t at = name.rfind('.');
    if (at == std::string::npos)
        return false;
    std::string head = name.substr(0, at);
    std::string tail = name.substr(at + 1);
    base = std::move(head);
    ext = std::move(tail);
    return true;
}
