#include "debugging/ListingMap.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace {

// How NASM lays out a listing line: "%6d " (the line in its file), then either the offset as
// 8 hexadecimal digits and the bytes, or blanks; then " <N>" when the line comes from an
// %include, a macro or a %rep at depth N; then the line's text.
struct ListingLine {
    int number = 0;
    std::optional<std::uint32_t> offset;
    std::string_view data; // the bytes as listed: hex, [..] (..) around relocations, ??, <rep>
    int level = 0;
    std::string_view text; // trimmed
};

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string lower(s);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The first word of a directive line, lower case, without NASM's brackets: "[section .data]".
std::string_view FirstWord(std::string_view text) {
    if (text.starts_with('['))
        text = Trim(text.substr(1));
    const std::size_t end = text.find_first_of(" \t]");
    return text.substr(0, end);
}

std::string_view SecondWord(std::string_view text) {
    if (text.starts_with('['))
        text = Trim(text.substr(1));
    const std::size_t gap = text.find_first_of(" \t");
    if (gap == std::string_view::npos)
        return {};
    text = Trim(text.substr(gap));
    return text.substr(0, text.find_first_of(" \t]"));
}

std::optional<ListingLine> ParseLine(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    std::size_t at = 0;
    while (at < raw.size() && raw[at] == ' ')
        ++at;
    ListingLine line;
    const auto [end, error] =
        std::from_chars(raw.data() + at, raw.data() + raw.size(), line.number);
    if (error != std::errc() || end == raw.data() + raw.size() || *end != ' ')
        return std::nullopt;
    std::string_view rest = raw.substr(static_cast<std::size_t>(end - raw.data()) + 1);
    if (rest.size() > 8 && rest[8] == ' ' && std::all_of(rest.begin(), rest.begin() + 8, IsHex)) {
        std::uint32_t offset = 0;
        std::from_chars(rest.data(), rest.data() + 8, offset, 16);
        line.offset = offset;
        rest.remove_prefix(9);
        // The bytes run to the first blank that is not inside <rep …>, <res …> or <bin …>.
        std::size_t stop = 0;
        while (stop < rest.size() && rest[stop] != ' ') {
            if (rest[stop] == '<') {
                const std::size_t close = rest.find('>', stop);
                stop = close == std::string_view::npos ? rest.size() : close + 1;
            } else {
                ++stop;
            }
        }
        line.data = rest.substr(0, stop);
        rest.remove_prefix(stop);
    } else if (Trim(rest).starts_with('*')) {
        return std::nullopt; // a message NASM put under the line it is about
    }
    const std::string_view body = Trim(rest);
    if (body.starts_with('<')) {
        const std::size_t close = body.find('>');
        int level = 0;
        if (close != std::string_view::npos &&
            std::from_chars(body.data() + 1, body.data() + close, level).ptr ==
                body.data() + close) {
            line.level = level;
            line.text = Trim(body.substr(close + 1));
            return line;
        }
    }
    line.text = body;
    return line;
}

// The bytes of a data field: their count (repeats and reserved space counted) and the values
// given. Relocated bytes, in brackets, are the values before relocation.
struct DataBytes {
    std::uint32_t size = 0;
    std::string values;
    bool reserved = false;
};

std::uint32_t CountIn(std::string_view field) {
    // "3h", or decimal when NASM was asked for decimal counts
    std::string_view digits = field;
    int base = 10;
    if (digits.ends_with('h') || digits.ends_with('H')) {
        digits.remove_suffix(1);
        base = 16;
    }
    std::uint32_t count = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), count, base);
    return count;
}

DataBytes ParseData(std::string_view data) {
    DataBytes bytes;
    std::uint32_t listed = 0;
    std::size_t i = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (c == '<') {
            const std::size_t close = data.find('>', i);
            const std::string_view inner =
                data.substr(i + 1, (close == std::string_view::npos ? data.size() : close) - i - 1);
            const std::string_view kind = inner.substr(0, 3);
            const std::uint32_t count =
                CountIn(Trim(inner.substr(std::min<std::size_t>(3, inner.size()))));
            if (kind == "rep") {
                const std::string once = bytes.values;
                for (std::uint32_t n = 1; n < count && bytes.values.size() < 64; ++n)
                    bytes.values += once;
                listed *= count;
            } else {
                listed += count;
                bytes.reserved = kind == "res";
            }
            i = close == std::string_view::npos ? data.size() : close + 1;
        } else if (c == '?' && i + 1 < data.size() && data[i + 1] == '?') {
            ++listed;
            bytes.reserved = true;
            i += 2;
        } else if (IsHex(c) && i + 1 < data.size() && IsHex(data[i + 1])) {
            std::uint8_t value = 0;
            std::from_chars(data.data() + i, data.data() + i + 2, value, 16);
            bytes.values.push_back(static_cast<char>(value));
            ++listed;
            i += 2;
        } else {
            ++i; // [ ] ( ) around relocations, the "-" of a line continued below
        }
    }
    bytes.size = listed;
    if (bytes.values.size() > listed)
        bytes.values.resize(listed);
    return bytes;
}

// Where the lines of one depth come from: a file read line by line (the source, an %include, a
// %rep body), or a macro whose lines all belong to the line that used it.
struct Frame {
    std::filesystem::path file;
    std::optional<SourceLine> fixed;
};

std::string_view IncludedName(std::string_view text) {
    std::string_view rest = Trim(text.substr(std::string_view("%include").size()));
    if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'' || rest.front() == '<')) {
        const char close = rest.front() == '<' ? '>' : rest.front();
        const std::size_t end = rest.find(close, 1);
        if (end != std::string_view::npos)
            return rest.substr(1, end - 1);
    }
    return rest.substr(0, rest.find_first_of(" \t;"));
}

std::filesystem::path Resolve(std::string_view name, const std::filesystem::path& folder,
                              const std::filesystem::path& includer) {
    const std::filesystem::path path(name);
    if (path.is_absolute())
        return path.lexically_normal();
    // NASM looks in the folder it runs in; a name that is not there may be relative to the file
    // that includes it.
    const std::filesystem::path fromFolder = (folder / path).lexically_normal();
    std::error_code error;
    if (std::filesystem::exists(fromFolder, error))
        return fromFolder;
    const std::filesystem::path fromIncluder = (includer.parent_path() / path).lexically_normal();
    return std::filesystem::exists(fromIncluder, error) ? fromIncluder : fromFolder;
}

// Which section the lines are in; struc and absolute blocks are no part of the program.
class SectionTracker {
public:
    // True where the line names a section.
    bool see(std::string_view text) {
        const std::string word = Lower(FirstWord(text));
        // A macro's definition is listed as written: its lines take effect where it is used.
        if (word == "%macro" || word == "%imacro") {
            ++m_defining;
            return false;
        }
        if (m_defining > 0) {
            if (word == "%endmacro" || word == "%endm")
                --m_defining;
            return false;
        }
        if (word == "section" || word == "segment") {
            m_current = std::string(SecondWord(text));
            m_absolute = false;
            return true;
        }
        // MASM's order, which NASM's masm package takes: "code segment".
        if (Lower(SecondWord(text)) == "segment" && !word.starts_with('%')) {
            m_current = std::string(FirstWord(text));
            m_absolute = false;
            return true;
        }
        if (word == "absolute") {
            m_absolute = true;
        } else if (word == "struc") {
            m_beforeStruc = m_absolute;
            m_absolute = true;
        } else if (word == "endstruc") {
            m_absolute = m_beforeStruc;
        }
        return false;
    }
    bool absolute() const { return m_absolute; }
    const std::string& current() const { return m_current; }

private:
    std::string m_current = ".text";
    bool m_absolute = false;
    bool m_beforeStruc = false;
    int m_defining = 0; // nested macro definitions being listed
};

// The sections of the map whose names the listing never gives as they are: a section named by
// macro text (`section .text.%1`, `section .data %+ n`) is listed before expansion, and a
// directive naming none of the map's sections names one of these.
std::vector<std::string> SectionsNamedByMacros(const ListingMap::Input& input) {
    std::set<std::string> literal;
    SectionTracker tracker;
    for (std::size_t begin = 0; begin < input.listing.size();) {
        std::size_t end = input.listing.find('\n', begin);
        if (end == std::string_view::npos)
            end = input.listing.size();
        if (const auto line = ParseLine(input.listing.substr(begin, end - begin));
            line && tracker.see(line->text))
            literal.insert(tracker.current());
        begin = end + 1;
    }
    std::vector<std::pair<std::uint32_t, std::string>> unnamed;
    for (const auto& [name, in] : input.map.sections)
        if (!literal.contains(name) && name != ".text")
            unnamed.emplace_back(in.start, name);
    std::ranges::sort(unnamed);
    std::vector<std::string> names;
    for (auto& [start, name] : unnamed)
        names.push_back(std::move(name));
    return names;
}

} // namespace

ListingMap ListingMap::parse(const Input& input) {
    ListingMap result;
    result.m_labels = input.map.symbols;
    result.m_constants = input.map.constants;
    std::map<std::string, NasmMap::Section> sections = input.map.sections;
    if (!sections.contains(".text") && input.map.origin)
        sections[".text"] = {*input.map.origin, *input.map.origin, 0, false};
    if (const auto text = sections.find(".text"); text != sections.end())
        result.m_entry = text->second.vstart;
    const std::uint32_t imageBase = input.map.origin.value_or(result.m_entry.value_or(0));
    // A byte of a section at `offset` from its vstart: where it is in memory.
    const auto placedAt = [&input, imageBase](const NasmMap::Section& in, std::uint32_t offset) {
        if (!input.loadAddress)
            return in.vstart + offset;
        return *input.loadAddress + (in.start - imageBase) + offset;
    };
    if (input.loadAddress) {
        if (const auto text = sections.find(".text"); text != sections.end())
            result.m_entry = placedAt(text->second, 0);
        for (auto& [name, address] : result.m_labels)
            for (const auto& [sectionName, in] : sections)
                if (address >= in.vstart && address - in.vstart <= in.length) {
                    address = placedAt(in, address - in.vstart);
                    break;
                }
    }

    const std::filesystem::path source = input.source.lexically_normal();
    std::vector<Frame> frames{{source, std::nullopt}};
    std::optional<ListingLine> previous;
    SectionTracker section;
    // The sections named by macro text, in the image's order, and the one the current section
    // directive names when its text is such.
    const std::vector<std::string> byMacros = SectionsNamedByMacros(input);
    std::set<std::string> taken;
    std::string expanded;
    // Each piece's section and offset there, for the sizes the next piece's offset bounds.
    std::vector<std::pair<std::string, std::uint32_t>> placedIn;
    // The data of the last piece while its listing line goes on below ("-" at its end): a
    // <rep N> on the next line, at the same offset, repeats all of it.
    std::string continued;
    // %include lines whose file has not placed a byte yet, with the depth of the file's lines.
    std::vector<std::pair<std::size_t, SourceLine>> includesWithoutBytes;

    std::size_t begin = 0;
    while (begin < input.listing.size()) {
        std::size_t end = input.listing.find('\n', begin);
        if (end == std::string_view::npos)
            end = input.listing.size();
        const std::optional<ListingLine> line = ParseLine(input.listing.substr(begin, end - begin));
        begin = end + 1;
        if (!line)
            continue;
        const std::size_t depth = static_cast<std::size_t>(std::max(line->level, 0));
        if (frames.size() > depth + 1)
            frames.resize(depth + 1);
        std::erase_if(includesWithoutBytes, [&](const auto& open) { return open.first > depth; });
        while (frames.size() < depth + 1 && previous) {
            const Frame& parent = frames.back();
            const std::string opener = Lower(FirstWord(previous->text));
            const SourceLine openerLine =
                parent.fixed ? *parent.fixed : SourceLine{parent.file, previous->number};
            if (opener == "%include") {
                if (!parent.fixed)
                    includesWithoutBytes.emplace_back(frames.size(), openerLine);
                frames.push_back({Resolve(IncludedName(previous->text), input.folder, parent.file),
                                  parent.fixed});
            } else if (opener == "%endrep" || opener == "%endr")
                frames.push_back(parent);
            else
                frames.push_back({parent.file, openerLine});
        }
        if (frames.size() < depth + 1)
            continue; // deeper than anything it could come from: not NASM's listing
        previous = line;
        if (section.see(line->text))
            expanded.clear();
        if (!line->offset || line->data.empty() || section.absolute())
            continue;
        auto placed = sections.find(section.current());
        if (placed == sections.end() && !byMacros.empty()) {
            // Which of the sections named by macros: the one whose bytes in the image are the
            // line's, else the next one not taken yet.
            if (expanded.empty()) {
                const std::string listed = ParseData(line->data).values;
                for (const std::string& name : byMacros) {
                    const NasmMap::Section& in = sections.at(name);
                    const std::uint64_t at = std::uint64_t(in.start) + *line->offset - imageBase;
                    if (!listed.empty() && at + listed.size() <= input.image.size() &&
                        input.image.substr(at, listed.size()) == listed) {
                        expanded = name;
                        break;
                    }
                }
                for (const std::string& name : byMacros)
                    if (expanded.empty() && !taken.contains(name))
                        expanded = name;
                taken.insert(expanded);
            }
            placed = sections.find(expanded);
        }
        if (placed == sections.end())
            continue;
        const bool goesOn = !continued.empty() && !result.m_pieces.empty() &&
                            placedIn.back() == std::pair(placed->first, *line->offset);
        const std::string whole =
            goesOn ? continued + std::string(line->data) : std::string(line->data);
        continued = whole.ends_with('-') ? whole.substr(0, whole.size() - 1) : std::string();
        DataBytes data = ParseData(whole);
        if (goesOn) {
            result.m_pieces.pop_back();
            placedIn.pop_back();
        }
        if (data.size == 0)
            continue;
        const Frame& frame = frames.back();
        PlacedBytes piece;
        piece.source = frame.fixed ? *frame.fixed : SourceLine{frame.file, line->number};
        piece.linear = placedAt(placed->second, *line->offset);
        piece.size = data.size;
        piece.reserved = data.reserved;
        // The image holds the values after relocation, and those of incbin.
        const std::uint64_t inImage =
            std::uint64_t(placed->second.start) + *line->offset - imageBase;
        // A repeat that says more than there is (smartalign's) ends with the image.
        if (!placed->second.nobits && inImage < input.image.size() && !data.reserved)
            data.values = std::string(input.image.substr(
                inImage, std::min<std::uint64_t>({data.size, 64, input.image.size() - inImage})));
        piece.bytes = std::move(data.values);
        for (const auto& include : includesWithoutBytes)
            result.m_includedCode.emplace(include.second, piece.source);
        includesWithoutBytes.clear();
        result.m_pieces.push_back(std::move(piece));
        placedIn.emplace_back(placed->first, *line->offset);
    }

    // A <rep N> does not always repeat all the bytes listed before it (smartalign's padding
    // repeats its last byte only): where a piece would run into the next one of its section,
    // the next one's offset says where it ends.
    for (std::size_t i = 0; i < result.m_pieces.size(); ++i) {
        for (std::size_t j = i + 1; j < result.m_pieces.size(); ++j) {
            if (placedIn[j].first != placedIn[i].first)
                continue;
            const std::uint32_t gap = placedIn[j].second - placedIn[i].second;
            if (placedIn[j].second > placedIn[i].second && gap < result.m_pieces[i].size) {
                result.m_pieces[i].size = gap;
                if (result.m_pieces[i].bytes.size() > gap)
                    result.m_pieces[i].bytes.resize(gap);
            }
            break;
        }
    }

    result.m_byAddress.resize(result.m_pieces.size());
    for (std::size_t i = 0; i < result.m_byAddress.size(); ++i)
        result.m_byAddress[i] = i;
    std::ranges::stable_sort(result.m_byAddress, {},
                             [&](std::size_t i) { return result.m_pieces[i].linear; });
    return result;
}

std::optional<SourceLine> ListingMap::lineAt(std::uint32_t linear) const {
    // Pieces never overlap, so only the last one starting at or below the address can hold it.
    const auto after = std::ranges::upper_bound(m_byAddress, linear, {},
                                                [&](std::size_t i) { return m_pieces[i].linear; });
    if (after == m_byAddress.begin())
        return std::nullopt;
    const PlacedBytes& piece = m_pieces[*(after - 1)];
    if (linear - piece.linear >= piece.size)
        return std::nullopt;
    return piece.source;
}

std::optional<std::uint32_t> ListingMap::addressOf(const SourceLine& line) const {
    for (const PlacedBytes& piece : m_pieces)
        if (piece.source == line)
            return piece.linear;
    return std::nullopt;
}

std::optional<SourceLine> ListingMap::lineWithCodeFrom(const SourceLine& line) const {
    std::optional<SourceLine> best;
    for (const PlacedBytes& piece : m_pieces)
        if (piece.source.file == line.file && piece.source.line >= line.line &&
            (!best || piece.source.line < best->line))
            best = piece.source;
    return best;
}

std::optional<SourceLine> ListingMap::includedCodeAt(const SourceLine& line) const {
    const auto found = m_includedCode.find(line);
    if (found == m_includedCode.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> ListingMap::labelAddress(std::string_view name) const {
    if (const auto found = m_labels.find(std::string(name)); found != m_labels.end())
        return found->second;
    if (const auto found = m_constants.find(std::string(name)); found != m_constants.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::pair<std::string, std::uint32_t>>
ListingMap::labelBefore(std::uint32_t linear) const {
    if (!contains(linear))
        return std::nullopt;
    std::optional<std::pair<std::string, std::uint32_t>> nearest;
    for (const auto& [name, address] : m_labels)
        if (address <= linear && (!nearest || address > nearest->second))
            nearest = {name, address};
    return nearest;
}
