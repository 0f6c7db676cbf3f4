// Reading a settings file as the store does, checked against a plain model of the format: the
// values it gives, the file it writes back, and that file read once more. The last input byte
// also picks a setting to change, as the editor's setters do.

#include "FuzzCheck.h"

#include "settings/IniFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    };
    return std::ranges::equal(a, b, {}, lower, lower);
}

// The format with nothing but its values: lines end at CR, LF or CR LF; blanks around a line
// and around "=" do not count; "[name]" opens a section, ";" a comment; "key=value" inside a
// section sets a value; anything else sets none. Names compare without regard to ASCII case and
// the first one of a name wins.
struct Model {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    std::vector<Section> sections;

    explicit Model(std::string_view bytes) {
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        while (!bytes.empty()) {
            const std::size_t end = bytes.find_first_of("\r\n");
            add(Trimmed(bytes.substr(0, end)));
            bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        }
    }

    void add(std::string_view line) {
        if (line.empty() || line.front() == ';')
            return;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({std::string(line.substr(1, line.size() - 2)), {}});
            return;
        }
        const std::size_t equals = line.find('=');
        if (sections.empty() || equals == std::string_view::npos)
            return;
        sections.back().values.emplace_back(Trimmed(line.substr(0, equals)),
                                            Trimmed(line.substr(equals + 1)));
    }

    std::optional<std::string_view> value(std::string_view section, std::string_view key) const {
        for (const Section& s : sections) {
            if (!SameName(s.name, section))
                continue;
            for (const auto& [name, text] : s.values) {
                if (SameName(name, key))
                    return text;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }
};

// Every section and key named in the file, and one name that is not there, read through the
// store give what the model gives.
void CheckValues(const IniFile& ini, const Model& model) {
    for (const Model::Section& section : model.sections) {
        for (const auto& entry : section.values)
            FUZZ_CHECK(ini.value(section.name, entry.first) ==
                       model.value(section.name, entry.first));
        FUZZ_CHECK(ini.value(section.name, "\x01 absent") == std::nullopt);
    }
    FUZZ_CHECK(ini.value("Options", "Compiler") == model.value("Options", "Compiler"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Model model(bytes);

    const IniFile read = IniFile::parse(bytes);
    CheckValues(read, model);

    // Written back, the file reads as the same values, and writing it again changes nothing.
    const std::string written = read.serialize();
    const IniFile reread = IniFile::parse(written);
    CheckValues(reread, model);
    FUZZ_CHECK(reread.serialize() == written);

    // A setter puts one line of the file (blanks at its ends go, as on reading) into one of the
    // editor's settings; every other value stays as it was.
    if (size == 0)
        return 0;
    constexpr std::string_view Keys[] = {"Compiler", "RecentFile", "FontName", "FontSize"};
    const std::string_view key = Keys[data[size - 1] % std::size(Keys)];
    const std::string value(Trimmed(bytes.substr(0, bytes.find_first_of("\r\n"))));
    IniFile changed = IniFile::parse(bytes);
    changed.setValue("oPTIONS", key, value);
    const IniFile rereadChanged = IniFile::parse(changed.serialize());
    FUZZ_CHECK(rereadChanged.value("Options", key) == std::optional<std::string_view>(value));
    for (const Model::Section& section : model.sections) {
        for (const auto& entry : section.values) {
            if (!SameName(section.name, "Options") || !SameName(entry.first, key))
                FUZZ_CHECK(rereadChanged.value(section.name, entry.first) ==
                           model.value(section.name, entry.first));
        }
    }
    return 0;
}
