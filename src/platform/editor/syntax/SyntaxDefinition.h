#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Raised when a syntax definition cannot be loaded; what() reads "file:line:column: reason"
// ("file: reason" when the file cannot be read at all).
class SyntaxDefinitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The colouring rules for NASM sources, loaded once from an XML file (format in
// data/asm8086-format.md) and shared by every editor. Styling is a pure function of one line's
// bytes, so an editor can colour any range of lines on its own, in any order.
class SyntaxDefinition {
public:
    struct Style {
        std::string name;
        std::uint32_t colour = 0;                // 0xRRGGBB
        std::optional<std::uint32_t> background; // 0xRRGGBB; none: the editor's paper
        bool bold = false;
        bool italic = false;
    };

    // Scintilla numbers its own fixed styles from 32 on, so a definition stops below that.
    static constexpr int MaxStyles = 32;
    static constexpr std::size_t MaxKeywordLength = 64;

    // Replaces the rules with those of the file, or throws SyntaxDefinitionError and keeps the
    // rules it had.
    void LoadFromFile(const QString& path);
    // The same for a file's bytes already in memory; path names them in errors.
    void LoadFromBytes(const QByteArray& bytes, const QString& path);

    // In file order; the first one is for text that no rule claims. Empty until a load succeeds.
    const std::vector<Style>& styles() const { return m_rules.styles; }

    // Writes one style number per byte of text. The text may hold several lines; line breaks
    // get style 0 and nothing carries from one line to the next. Allocates nothing.
    void styleText(std::string_view text, std::uint8_t* styles) const;

private:
    friend class SyntaxDefinitionReader;

    // Open addressing over lower-cased words, so that a lookup folds case on the fly and needs
    // neither a copy of the word nor an allocation.
    class KeywordTable {
    public:
        // False when the word is already present.
        bool insert(std::string_view word, std::uint8_t style);
        // The word's style, or -1.
        int find(std::string_view word) const;

    private:
        struct Slot {
            std::uint32_t offset = 0;
            std::uint8_t length = 0; // 0: empty slot
            std::uint8_t style = 0;
        };
        std::size_t slotOf(std::string_view word) const;
        void grow();

        std::string m_words;
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };

    struct Rules {
        std::vector<Style> styles;
        std::vector<std::pair<std::string, std::uint8_t>> comments; // start marker, style
        std::array<std::int16_t, 256> quoteStyle;                   // -1: not a quote
        std::array<std::int16_t, 256> quoteEscape;                  // -1: no escape character
        int numberStyle = -1;
        int labelStyle = -1;
        int localLabelStyle = -1;
        int preprocessorStyle = -1;
        unsigned char preprocessorPrefix = 0;
        KeywordTable keywords;

        Rules();
    };

    void styleLine(const unsigned char* line, std::size_t length, std::uint8_t* styles) const;

    Rules m_rules;
};
