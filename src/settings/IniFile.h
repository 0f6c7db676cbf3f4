#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An INI text held whole in memory, so that a rewrite gives back what the user wrote: comment
// lines in their places, sections and keys in file order, the case of every name and a UTF-8
// byte-order mark. Section and key names compare without regard to ASCII case; values are bytes,
// kept exactly as read (quotes included).
class IniFile {
public:
    // Never fails: any bytes give some store, in time linear in their length.
    static IniFile parse(std::string_view bytes);

    // CR LF after every line, an empty line between sections.
    std::string serialize() const;

    // The first matching key of the first matching section. The view lives until the next change.
    std::optional<std::string_view> value(std::string_view section, std::string_view key) const;

    // Replaces the value where the key stands, or appends the key to its section, or the section
    // to the file. The value must be a single line: a line break in it would split it on the
    // next read.
    void setValue(std::string_view section, std::string_view key, std::string value);

private:
    struct Entry {
        // Absent for a line kept verbatim: a comment, or a line without "=" that we keep rather
        // than lose on the next rewrite.
        std::optional<std::string> key;
        std::string text; // the value, or the whole line when verbatim
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    void addLine(std::string_view line);

    bool m_hasByteOrderMark = false;
    std::vector<std::string> m_leadingComments; // comment lines before the first section
    std::vector<Section> m_sections;
};
