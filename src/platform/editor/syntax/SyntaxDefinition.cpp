/*
 * Colours text in one pass from left to right. styleText() cuts it into lines, and styleLine()
 * tries each token as comment, quoted string, preprocessor word, number and word, in that order;
 * the first rule that fits consumes the token. Words are looked up in KeywordTable, a hash table
 * with linear probing whose lower-cased words lie end to end in one string. Styling only reads the
 * rules, while insert() and grow() change the table.
 */
#include "platform/editor/syntax/SyntaxDefinition.h"

#include "platform/editor/syntax/NasmTokens.h"

#include <algorithm>
#include <cstring>

using nasm::Blank;
using nasm::Digit;
using nasm::Is;
using nasm::Lower;
using nasm::WordChar;
using nasm::WordStart;

namespace {

std::uint32_t HashFolded(std::string_view word) {
    std::uint32_t hash = 2166136261u;
    for (const char c : word) {
        hash ^= Lower(static_cast<unsigned char>(c));
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

SyntaxDefinition::Rules::Rules() {
    quoteStyle.fill(-1);
    quoteEscape.fill(-1);
}

// Returns the slot that holds the word, or the empty one where it belongs. The mask needs a power
// of two as table size, and the loop ends only because insert() keeps at least half of the slots
// empty.
std::size_t SyntaxDefinition::KeywordTable::slotOf(std::string_view word) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t index = HashFolded(word) & mask;
    while (true) {
        const Slot& slot = m_slots[index];
        if (slot.length == 0)
            return index;
        if (slot.length == word.size()) {
            const char* stored = m_words.data() + slot.offset;
            std::size_t k = 0;
            while (k < word.size() && Lower(static_cast<unsigned char>(word[k])) ==
                                          static_cast<unsigned char>(stored[k]))
                ++k;
            if (k == word.size())
                return index;
        }
        index = (index + 1) & mask;
    }
}

// Sizes run 64, 128, 256 and so on. Every slot is placed anew because the mask changes, but
// offsets stay valid since m_words is untouched.
void SyntaxDefinition::KeywordTable::grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
        if (slot.length != 0)
            m_slots[slotOf(std::string_view(m_words).substr(slot.offset, slot.length))] = slot;
    }
}

bool SyntaxDefinition::KeywordTable::insert(std::string_view word, std::uint8_t style) {
    // The 33rd word gives 33 * 2 = 66 > 64, so the table doubles before the word is placed.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    const std::size_t index = slotOf(word);
    if (m_slots[index].length != 0)
        return false;
    Slot& slot = m_slots[index];
    slot.offset = static_cast<std::uint32_t>(m_words.size());
    slot.length = static_cast<std::uint8_t>(word.size());
    slot.style = style;
    for (const char c : word)
        m_words.push_back(static_cast<char>(Lower(static_cast<unsigned char>(c))));
    ++m_count;
    return true;
}

int SyntaxDefinition::KeywordTable::find(std::string_view word) const {
    // Without slots the mask in slotOf() would wrap around, so an empty table has to be answered
    // here.
    if (m_slots.empty() || word.size() > MaxKeywordLength)
        return -1;
    const Slot& slot = m_slots[slotOf(word)];
    return slot.length != 0 ? slot.style : -1;
}

void SyntaxDefinition::styleText(std::string_view text, std::uint8_t* styles) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t end = i;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        styleLine(bytes + i, end - i, styles + i);
        while (end < n && (bytes[end] == '\r' || bytes[end] == '\n'))
            styles[end++] = 0;
        i = end;
    }
}

void SyntaxDefinition::styleLine(const unsigned char* s, std::size_t n,
                                 std::uint8_t* styles) const {
    std::memset(styles, 0, n);
    const Rules& rules = m_rules;
    const auto paint = [styles](std::size_t from, std::size_t to, int style) {
        if (style > 0)
            std::memset(styles + from, style, to - from);
    };
    bool firstToken = true;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (Is(c, Blank)) {
            ++i;
            continue;
        }
        const bool wasFirst = firstToken;
        firstToken = false;

        // Markers are tried in file order, and only where a token begins, so a ';' inside a quoted
        // string starts no comment.
        for (const auto& [marker, style] : rules.comments) {
            if (marker.size() <= n - i && std::memcmp(s + i, marker.data(), marker.size()) == 0) {
                paint(i, n, style);
                return;
            }
        }

        if (rules.quoteStyle[c] >= 0) {
            const int escape = rules.quoteEscape[c];
            std::size_t j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    ++j;
                    break;
                }
                // An escape skips the byte after it, so an escaped quote does not close the
                // string. As the last byte of the line it advances by one only, which keeps j
                // within n. An unclosed string runs to the end of the line.
                j += (s[j] == escape && j + 1 < n) ? 2 : 1;
            }
            paint(i, j, rules.quoteStyle[c]);
            i = j;
            continue;
        }

        // The style is tested too, because without a <preprocessor> rule the prefix is 0 and would
        // match a zero byte in the text.
        if (c == rules.preprocessorPrefix && rules.preprocessorStyle >= 0) {
            // %define, %1, %%local, %$context, %!environment
            std::size_t j = i + 1;
            while (j < n && (s[j] == '%' || s[j] == '$' || s[j] == '!'))
                ++j;
            std::size_t k = j;
            while (k < n && Is(s[k], WordChar))
                ++k;
            if (k > j)
                paint(i, k, rules.preprocessorStyle);
            i = k;
            continue;
        }

        if (Is(c, Digit) || (c == '$' && i + 1 < n && Is(s[i + 1], Digit))) {
            const std::size_t j = nasm::NumberEnd(s, n, i);
            if (rules.numberStyle >= 0 && nasm::IsNumber(s + i, j - i))
                paint(i, j, rules.numberStyle);
            // Skipped even when it is no valid number, so that the "mov" in "1mov" is not coloured
            // as a keyword.
            i = j;
            continue;
        }

        if (Is(c, WordStart)) {
            std::size_t j = i + 1;
            while (j < n && Is(s[j], WordChar))
                ++j;
            int style = -1;
            // Only the first token of a line can be a label, with blanks allowed before the ':'.
            // This comes before the keyword lookup, so a keyword followed by ':' is coloured as a
            // label.
            if (wasFirst && rules.labelStyle >= 0) {
                std::size_t k = j;
                while (k < n && Is(s[k], Blank))
                    ++k;
                if (k < n && s[k] == ':')
                    style = rules.labelStyle;
            }
            if (style < 0)
                style = rules.keywords.find(
                    std::string_view(reinterpret_cast<const char*>(s + i), j - i));
            if (style < 0 && c == '.')
                style = rules.localLabelStyle;
            paint(i, j, style);
            i = j;
            continue;
        }
        ++i;
    }
}
