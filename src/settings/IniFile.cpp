/*
 * Turns INI bytes into an ordered list of sections and entries and back, so that changing one
 * value keeps the comments, keyless lines and order around it. parse hands each line to addLine,
 * which files it under the section opened last; value and setValue then search by name, ignoring
 * ASCII case, and serialize writes the whole list. The bytes need not come back identical: blank
 * lines and non-comment lines ahead of the first section are dropped, and line ends become CR LF.
 */
#include "settings/IniFile.h"

#include "platform/AsciiText.h"

#include <algorithm>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view IniLineBreak = "\r\n";

} // namespace

IniFile IniFile::parse(std::string_view bytes) {
    IniFile ini;
    if (bytes.starts_with(ByteOrderMark)) {
        ini.m_hasByteOrderMark = true;
        bytes.remove_prefix(ByteOrderMark.size());
    }
    // CR LF, lone CR and lone LF all end a line; the empty line between CR and LF is skipped.
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        ini.addLine(TrimControlBytes(bytes.substr(0, end)));
        // A last line without a break gives npos, and npos + 1 would wrap to 0, remove nothing and
        // loop forever.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return ini;
}

void IniFile::addLine(std::string_view line) {
    if (line.empty())
        return;
    // Tested before the search for '=', so that ";a=b" stays a comment and value cannot find it.
    if (line.front() == ';') {
        if (m_sections.empty())
            m_leadingComments.emplace_back(line);
        else
            m_sections.back().entries.push_back({std::nullopt, std::string(line)});
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        m_sections.push_back({std::string(line.substr(1, line.size() - 2)), {}});
        return;
    }
    if (m_sections.empty())
        return;
    std::vector<Entry>& entries = m_sections.back().entries;
    // Only the first '=' splits: "Key=a=b" gives the key "Key" and the text "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        entries.push_back({std::nullopt, std::string(line)});
    else
        entries.push_back({std::string(TrimControlBytes(line.substr(0, equals))),
                           std::string(TrimControlBytes(line.substr(equals + 1)))});
}

std::string IniFile::serialize() const {
    std::string out;
    if (m_hasByteOrderMark)
        out += ByteOrderMark;
    for (const std::string& comment : m_leadingComments) {
        out += comment;
        out += IniLineBreak;
    }
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (i > 0)
            out += IniLineBreak;
        out += '[';
        out += m_sections[i].name;
        out += ']';
        out += IniLineBreak;
        for (const Entry& entry : m_sections[i].entries) {
            if (entry.key) {
                out += *entry.key;
                out += '=';
            }
            out += entry.text;
            out += IniLineBreak;
        }
    }
    return out;
}

// Among duplicates the first match counts, and a later section of the same name is not searched
// even when the first lacks the key. The view points into the stored entry, so copy it before
// changing the object.
std::optional<std::string_view> IniFile::value(std::string_view section,
                                               std::string_view key) const {
    const auto s = std::ranges::find_if(m_sections, [&](const Section& candidate) {
        return EqualsIgnoringAsciiCase(candidate.name, section);
    });
    if (s == m_sections.end())
        return std::nullopt;
    const auto e = std::ranges::find_if(s->entries, [&](const Entry& candidate) {
        return candidate.key && EqualsIgnoringAsciiCase(*candidate.key, key);
    });
    if (e == s->entries.end())
        return std::nullopt;
    return e->text;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string value) {
    auto s = std::ranges::find_if(m_sections, [&](const Section& candidate) {
        return EqualsIgnoringAsciiCase(candidate.name, section);
    });
    if (s == m_sections.end()) {
        m_sections.push_back({std::string(section), {}});
        // push_back may have moved the sections, so the iterator is taken afresh.
        s = std::prev(m_sections.end());
    }
    const auto e = std::ranges::find_if(s->entries, [&](const Entry& candidate) {
        return candidate.key && EqualsIgnoringAsciiCase(*candidate.key, key);
    });
    if (e == s->entries.end())
        s->entries.push_back({std::string(key), std::move(value)});
    else
        e->text = std::move(value);
}
