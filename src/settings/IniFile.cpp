#include "settings/IniFile.h"

#include <algorithm>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Locale-independent on purpose: names are ASCII by convention, and bytes above 127 must compare
// as themselves whatever the user's locale.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, asciiLower, asciiLower);
}

} // namespace

IniFile IniFile::parse(std::string_view bytes) {
    IniFile ini;
    if (bytes.starts_with(kByteOrderMark)) {
        ini.hasByteOrderMark_ = true;
        bytes.remove_prefix(kByteOrderMark.size());
    }
    // CR LF, lone CR and lone LF all end a line; the empty line between CR and LF is skipped.
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        ini.addLine(trimmed(bytes.substr(0, end)));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return ini;
}

void IniFile::addLine(std::string_view line) {
    if (line.empty())
        return;
    if (line.front() == ';') {
        if (sections_.empty())
            leadingComments_.emplace_back(line);
        else
            sections_.back().entries.push_back({std::nullopt, std::string(line)});
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
        return;
    }
    if (sections_.empty())
        return;
    std::vector<Entry>& entries = sections_.back().entries;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        entries.push_back({std::nullopt, std::string(line)});
    else
        entries.push_back({std::string(trimmed(line.substr(0, equals))),
                           std::string(trimmed(line.substr(equals + 1)))});
}

std::string IniFile::serialize() const {
    std::string out;
    if (hasByteOrderMark_)
        out += kByteOrderMark;
    for (const std::string& comment : leadingComments_) {
        out += comment;
        out += kLineEnd;
    }
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0)
            out += kLineEnd;
        out += '[';
        out += sections_[i].name;
        out += ']';
        out += kLineEnd;
        for (const Entry& entry : sections_[i].entries) {
            if (entry.key) {
                out += *entry.key;
                out += '=';
            }
            out += entry.text;
            out += kLineEnd;
        }
    }
    return out;
}

std::optional<std::string_view> IniFile::value(std::string_view section,
                                               std::string_view key) const {
    const auto s = std::ranges::find_if(
        sections_, [&](const Section& candidate) { return sameName(candidate.name, section); });
    if (s == sections_.end())
        return std::nullopt;
    const auto e = std::ranges::find_if(s->entries, [&](const Entry& candidate) {
        return candidate.key && sameName(*candidate.key, key);
    });
    if (e == s->entries.end())
        return std::nullopt;
    return e->text;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string value) {
    auto s = std::ranges::find_if(
        sections_, [&](const Section& candidate) { return sameName(candidate.name, section); });
    if (s == sections_.end()) {
        sections_.push_back({std::string(section), {}});
        s = std::prev(sections_.end());
    }
    const auto e = std::ranges::find_if(s->entries, [&](const Entry& candidate) {
        return candidate.key && sameName(*candidate.key, key);
    });
    if (e == s->entries.end())
        s->entries.push_back({std::string(key), std::move(value)});
    else
        e->text = std::move(value);
}
