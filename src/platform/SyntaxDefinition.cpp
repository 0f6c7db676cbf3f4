/*
 * Reads the highlighting rules for NASM source from an XML definition and uses them to give every
 * byte of a text a style number. LoadFromFile hands the file's bytes to LoadFromBytes, where a
 * SyntaxDefinitionReader walks the elements and fills a fresh Rules object that replaces the
 * current one only on success. A style's number is its place in the definition, so a style has to
 * be defined above the elements that name it, and number 0 is also what unmatched text gets.
 * styleText then works line by line from those rules alone, with keywords looked up in a
 * case-blind hash table.
 */
#include "platform/SyntaxDefinition.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Single bits, so that one byte can hold several classes: '7' is WordChar, Digit and NumberChar, 2
// + 8 + 16 = 26, while '#' is WordChar alone.
enum CharClass : std::uint8_t {
    Blank = 1,
    WordChar = 2,  // may appear in a NASM identifier
    WordStart = 4, // may begin one ('$' being NASM's escape for names that are keywords)
    Digit = 8,
    NumberChar = 16, // may appear in a number after its first character
};

// Runs at compile time. Bytes from 0x80 up keep class 0, so non-ASCII text never starts or
// continues a word or a number.
constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> classes{};
    classes[' '] = classes['\t'] = Blank;
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        // Every letter counts as a number character, not just the hex digits and radix letters:
        // "12xyz" is then taken as one token and rejected whole, instead of being split into a
        // number and a word.
        if (letter || digit)
            classes[c] |= WordChar | NumberChar;
        if (letter)
            classes[c] |= WordStart;
        if (digit)
            classes[c] |= Digit;
    }
    for (const unsigned char c : std::string_view("_$#@~.?"))
        classes[c] |= WordChar;
    for (const unsigned char c : std::string_view("_$@.?"))
        classes[c] |= WordStart;
    classes['_'] |= NumberChar;
    classes['.'] |= NumberChar;
    return classes;
}

constexpr std::array<std::uint8_t, 256> Classes = makeClasses();

inline bool is(unsigned char c, std::uint8_t charClass) {
    return (Classes[c] & charClass) != 0;
}

// ASCII only: setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). Other bytes pass unchanged, so
// the bytes of a UTF-8 sequence are not altered.
inline unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

int digitValue(unsigned char c) {
    c = lower(c);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Larger than any base in use, so a caller's comparison with the base rejects the character
    // without a separate test.
    return 99;
}

// At least one digit of the base, and nothing else but NASM's '_' separators.
bool digitsIn(const unsigned char* s, std::size_t n, int base) {
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == '_')
            continue;
        if (digitValue(s[i]) >= base)
            return false;
        any = true;
    }
    // False for an empty run and for separators alone, such as "_". The suffix and prefix forms
    // rely on this: "0x" has no digits left after its prefix.
    return any;
}

// The base that a prefix or suffix letter stands for, or 0 if it is none. 'b' and 'd' are hex
// digits too, so the letter alone settles nothing: the caller must still check the remaining
// digits against the base.
int radixLetter(unsigned char c) {
    switch (lower(c)) {
    case 'x':
    case 'h':
        return 16;
    case 'd':
    case 't':
        return 10;
    case 'o':
    case 'q':
        return 8;
    case 'b':
    case 'y':
        return 2;
    default:
        return 0;
    }
}

// 1.5, 1., 1.5e-3, 1e10: digits with a '.' or an exponent or both.
bool isDecimalFloat(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n && (is(s[i], Digit) || s[i] == '_'))
        ++i;
    bool fraction = false;
    if (i < n && s[i] == '.') {
        fraction = true;
        ++i;
        while (i < n && (is(s[i], Digit) || s[i] == '_'))
            ++i;
    }
    bool exponent = false;
    if (i < n && lower(s[i]) == 'e') {
        exponent = true;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        while (i < n && is(s[i], Digit))
            ++i;
    }
    // Anything left over rejects the token: "1.2.3" stops at the second '.'. Plain digits have
    // neither part and are left to the caller's digitsIn.
    return i == n && (fraction || exponent);
}

// The token begins with a digit, or with '$' and a digit. Suffix forms are tried as well as
// prefix forms, as NASM does: "0b" is binary zero and "0bh" is hex 0B.
bool isNasmNumber(const unsigned char* s, std::size_t n) {
    // After '$' the digits are hex, and none of the other forms is tried: "$0f" is a number, "$0g"
    // is not. The token must not be empty.
    if (s[0] == '$')
        return digitsIn(s + 1, n - 1, 16);
    if (n >= 2 && s[0] == '0') {
        const int base = radixLetter(s[1]);
        if (base != 0 && digitsIn(s + 2, n - 2, base))
            return true;
    }
    // A failed prefix form falls through to here: "0d1h" is not decimal, since 'h' is no digit,
    // but with the suffix 'h' it is hex 0D1.
    if (n >= 2) {
        const int base = radixLetter(s[n - 1]);
        if (base != 0 && digitsIn(s, n - 1, base))
            return true;
    }
    return digitsIn(s, n, 10) || isDecimalFloat(s, n);
}

// Where a number token ends: letters, digits, '_' and '.', and a sign right after the 'e' of a
// decimal exponent.
std::size_t numberEnd(const unsigned char* s, std::size_t n, std::size_t i) {
    // The caller has made sure that a digit stands at i, or right after a '$' there. The first
    // pass therefore always moves on, and s[j - 1] stays inside the token.
    std::size_t j = s[i] == '$' ? i + 1 : i;
    bool decimalSoFar = s[i] != '$';
    while (j < n) {
        const unsigned char c = s[j];
        // The sign belongs to the number only while it can still be a decimal: "1e+5" is one
        // token, but in "0x1e+5" the 'x' has cleared decimalSoFar, so the token ends before '+'
        // and the rest is an addition.
        if ((c == '+' || c == '-') && decimalSoFar && lower(s[j - 1]) == 'e') {
            ++j;
            continue;
        }
        if (!is(c, NumberChar))
            break;
        if (!is(c, Digit) && c != '_' && c != '.' && lower(c) != 'e')
            decimalSoFar = false;
        ++j;
    }
    return j;
}

// Folds case while hashing, so that "MOV" and "mov" begin their search at the same slot. It must
// fold exactly as slotOf compares, or stored words would not be found.
std::uint32_t hashFolded(std::string_view word) {
    std::uint32_t hash = 2166136261u;
    for (const char c : word) {
        hash ^= lower(static_cast<unsigned char>(c));
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

// -1 means that the byte opens no string and has no escape. Zero would not do, as 0 is a valid
// style number and would make every byte a quote.
SyntaxDefinition::Rules::Rules() {
    quoteStyle.fill(-1);
    quoteEscape.fill(-1);
}

// The slot holding the word, or the free slot where it would go; a length of 0 marks a free one.
// Collisions move on to the next slot, wrapping at the end. The mask needs a slot count that is a
// power of two, and the loop ends only because insert keeps at least half of the slots free.
std::size_t SyntaxDefinition::KeywordTable::slotOf(std::string_view word) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t index = hashFolded(word) & mask;
    while (true) {
        const Slot& slot = m_slots[index];
        if (slot.length == 0)
            return index;
        if (slot.length == word.size()) {
            // Stored words are already in lower case, so only the word looked for is folded here.
            const char* stored = m_words.data() + slot.offset;
            std::size_t k = 0;
            while (k < word.size() && lower(static_cast<unsigned char>(word[k])) ==
                                          static_cast<unsigned char>(stored[k]))
                ++k;
            if (k == word.size())
                return index;
        }
        index = (index + 1) & mask;
    }
}

void SyntaxDefinition::KeywordTable::grow() {
    std::vector<Slot> old = std::move(m_slots);
    // Starts at 64 and doubles, which keeps the size a power of two. The words' characters stay
    // where they are in m_words; only the slots move, because a wider mask can send the same hash
    // elsewhere.
    m_slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
        if (slot.length != 0)
            m_slots[slotOf(std::string_view(m_words).substr(slot.offset, slot.length))] = slot;
    }
}

// Returns false if the word is already there in any case, and then keeps its first style. The word
// must not be empty, since length 0 means a free slot, and its length must fit the slot's one
// byte; the reader checks both before calling.
bool SyntaxDefinition::KeywordTable::insert(std::string_view word, std::uint8_t style) {
    // Keeps the table at most half full. An empty table grows to 64 slots for its first word, and
    // the 33rd word, with 33 * 2 = 66 > 64, takes it to 128.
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
        m_words.push_back(static_cast<char>(lower(static_cast<unsigned char>(c))));
    ++m_count;
    return true;
}

int SyntaxDefinition::KeywordTable::find(std::string_view word) const {
    // Without slots the mask in slotOf would wrap around and index past the empty vector. A word
    // above the limit cannot have been stored, so it needs no search.
    if (m_slots.empty() || word.size() > MaxKeywordLength)
        return -1;
    const Slot& slot = m_slots[slotOf(word)];
    return slot.length != 0 ? slot.style : -1;
}

// Reads a definition file into a fresh set of rules; the caller swaps them in only when the
// whole file was read without an error.
class SyntaxDefinitionReader {
public:
    SyntaxDefinitionReader(const QString& path, const QByteArray& bytes)
        : m_fileName(QDir::toNativeSeparators(path)), m_xml(bytes) {}

    SyntaxDefinition::Rules read();

private:
    using Rules = SyntaxDefinition::Rules;

    [[noreturn]] void failAt(qint64 line, qint64 column, const QString& reason) const;
    [[noreturn]] void fail(const QString& reason) const {
        // The position is where the parser stands now, which is the end of the token just read.
        // Errors inside a keyword list use failAt with a position of their own.
        failAt(m_xml.lineNumber(), m_xml.columnNumber(), reason);
    }

    void readNextOrFail();
    void checkAttributes(std::initializer_list<QLatin1StringView> allowed) const;
    QString required(QLatin1StringView attribute) const;
    std::uint8_t styleAttribute() const;
    QString readText();
    void readStyle();
    void readKeywords();
    void readComment();
    void readString();
    void readTokenRule(int& style);
    void readPreprocessor();
    std::uint32_t colourValue(const QString& text) const;
    bool flagValue(QLatin1StringView attribute, bool fallback) const;
    unsigned char punctuationValue(QLatin1StringView attribute) const;

    QString m_fileName;
    QXmlStreamReader m_xml;
    Rules m_rules;
};

// The parser counts lines from one but columns from zero, hence the column + 1. The message reads
// like "file:3:5: reason".
void SyntaxDefinitionReader::failAt(qint64 line, qint64 column, const QString& reason) const {
    // One multi-argument arg(), so that a '%' in the file name is never taken for a marker.
    throw SyntaxDefinitionError(
        QStringLiteral("%1:%2:%3: %4")
            .arg(m_fileName, QString::number(line), QString::number(column + 1), reason)
            .toStdString());
}

// Every step through the XML goes through here, so a parse error surfaces at once as an exception
// and the other methods need not test for it.
void SyntaxDefinitionReader::readNextOrFail() {
    m_xml.readNext();
    if (m_xml.hasError())
        fail(m_xml.errorString());
    if (m_xml.isDTD())
        fail(QStringLiteral("document type declarations are not allowed"));
}

void SyntaxDefinitionReader::checkAttributes(
    std::initializer_list<QLatin1StringView> allowed) const {
    for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
        if (std::find(allowed.begin(), allowed.end(), attribute.qualifiedName()) == allowed.end())
            fail(QStringLiteral("unknown attribute \"%1\" on <%2>")
                     .arg(attribute.qualifiedName(), m_xml.qualifiedName()));
    }
}

QString SyntaxDefinitionReader::required(QLatin1StringView attribute) const {
    if (!m_xml.attributes().hasAttribute(attribute))
        fail(QStringLiteral("<%1> needs the attribute \"%2\"")
                 .arg(m_xml.qualifiedName(), attribute));
    return m_xml.attributes().value(attribute).toString();
}

// Turns the style's name into its number. Only styles read so far are known, which is why the
// definition has to list them first. The number travels as one byte, so MaxStyles must not exceed
// 256.
std::uint8_t SyntaxDefinitionReader::styleAttribute() const {
    const QString name = required("style"_L1);
    const auto& styles = m_rules.styles;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (QString::fromStdString(styles[i].name) == name)
            return static_cast<std::uint8_t>(i);
    }
    fail(QStringLiteral("no style named \"%1\" has been defined before this element").arg(name));
}

// The element's text up to its end tag; child elements are an error.
QString SyntaxDefinitionReader::readText() {
    const QString element = m_xml.qualifiedName().toString();
    QString text;
    // Text may arrive in several pieces, for instance around an XML comment, so they are joined
    // until the end tag. On return the parser has left the start tag, so callers read their
    // attributes before calling this.
    while (true) {
        readNextOrFail();
        if (m_xml.isEndElement())
            return text;
        if (m_xml.isStartElement())
            fail(QStringLiteral("unknown element <%1> inside <%2>")
                     .arg(m_xml.qualifiedName(), element));
        if (m_xml.isCharacters())
            text += m_xml.text();
    }
}

std::uint32_t SyntaxDefinitionReader::colourValue(const QString& text) const {
    std::uint32_t value = 0;
    bool ok = text.size() == 7 && text.front() == u'#';
    for (qsizetype i = 1; ok && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The range is checked before the cast to a byte, which would otherwise turn U+0130 into
        // 0x30, the digit '0'.
        const int digit = c < 0x80 ? digitValue(static_cast<unsigned char>(c)) : 99;
        ok = digit < 16;
        // Each digit shifts the earlier ones up by four bits: "#1E90FF" gives 0x1E90FF, with red
        // in the top byte. After a bad digit the value is garbage, but fail throws before it is
        // returned.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    if (!ok)
        fail(QStringLiteral("bad colour \"%1\": expected #RRGGBB").arg(text));
    return value;
}

bool SyntaxDefinitionReader::flagValue(QLatin1StringView attribute, bool fallback) const {
    if (!m_xml.attributes().hasAttribute(attribute))
        return fallback;
    const QStringView value = m_xml.attributes().value(attribute);
    if (value == "true"_L1)
        return true;
    if (value == "false"_L1)
        return false;
    fail(QStringLiteral("bad value \"%1\" for \"%2\": expected true or false")
             .arg(value, attribute));
}

// Quotes, escapes and prefixes are single ASCII punctuation characters, so that they can never
// be mistaken for part of a word or for a multi-byte character.
unsigned char SyntaxDefinitionReader::punctuationValue(QLatin1StringView attribute) const {
    // Both character tests are needed: Unicode counts '"' and '%' as punctuation, but '`' and '$'
    // as symbols.
    const QString value = required(attribute);
    if (value.size() != 1 || value[0].unicode() > 0x7e ||
        !(value[0].isPunct() || value[0].isSymbol()))
        fail(QStringLiteral("bad value \"%1\" for \"%2\": expected one punctuation character")
                 .arg(value, attribute));
    return static_cast<unsigned char>(value[0].unicode());
}

void SyntaxDefinitionReader::readStyle() {
    checkAttributes({"name"_L1, "colour"_L1, "background"_L1, "bold"_L1, "italic"_L1});
    SyntaxDefinition::Style style;
    const QString name = required("name"_L1);
    style.name = name.toStdString();
    for (const auto& existing : m_rules.styles) {
        if (existing.name == style.name)
            fail(QStringLiteral("style \"%1\" is defined twice").arg(name));
    }
    if (m_rules.styles.size() == SyntaxDefinition::MaxStyles)
        fail(QStringLiteral("more than %1 styles").arg(SyntaxDefinition::MaxStyles));
    style.colour = colourValue(required("colour"_L1));
    if (m_xml.attributes().hasAttribute("background"_L1))
        style.background = colourValue(m_xml.attributes().value("background"_L1).toString());
    style.bold = flagValue("bold"_L1, false);
    style.italic = flagValue("italic"_L1, false);
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <style>"));
    // The place in this list becomes the style's number, so the order of the <style> elements
    // matters, and the first one also covers text that no rule matches.
    m_rules.styles.push_back(std::move(style));
}

void SyntaxDefinitionReader::readKeywords() {
    checkAttributes({"style"_L1});
    const std::uint8_t style = styleAttribute();
    // Words are reported where they stand, so count lines and columns from the end of the
    // start tag through the text.
    qint64 line = m_xml.lineNumber();
    qint64 column = m_xml.columnNumber();
    const QString text = readText();
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isSpace()) {
            if (text[i] == u'\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QString word = text.mid(i, end - i);
        const QByteArray bytes = word.toUtf8();
        // Equal sizes mean pure ASCII, since any other character takes more UTF-8 bytes than
        // UTF-16 units. The class tests match how styleLine cuts out words; a keyword of another
        // shape could never be found there.
        const bool nasmWord =
            bytes.size() == word.size() && is(static_cast<unsigned char>(bytes[0]), WordStart) &&
            std::all_of(bytes.begin(), bytes.end(),
                        [](char c) { return is(static_cast<unsigned char>(c), WordChar); });
        if (!nasmWord)
            failAt(line, column, QStringLiteral("\"%1\" is not a NASM word").arg(word));
        if (static_cast<std::size_t>(bytes.size()) > SyntaxDefinition::MaxKeywordLength)
            failAt(line, column,
                   QStringLiteral("keyword \"%1\" is longer than %2 characters")
                       .arg(word)
                       .arg(SyntaxDefinition::MaxKeywordLength));
        // All <keywords> elements share one table that ignores case, so "mov" in one list and
        // "MOV" in another count as a duplicate.
        if (!m_rules.keywords.insert(std::string_view(bytes.constData(), bytes.size()), style))
            failAt(line, column, QStringLiteral("keyword \"%1\" is listed twice").arg(word));
        column += end - i;
        i = end;
    }
}

void SyntaxDefinitionReader::readComment() {
    checkAttributes({"start"_L1, "style"_L1});
    const QString start = required("start"_L1);
    const std::uint8_t style = styleAttribute();
    // Blanks are refused because styleLine skips them before it looks for a marker.
    if (start.isEmpty() || std::any_of(start.begin(), start.end(), [](QChar c) {
            return c.unicode() > 0x7e || c.unicode() <= 0x20;
        }))
        fail(QStringLiteral("bad value \"%1\" for \"start\": expected printable ASCII without "
                            "blanks")
                 .arg(start));
    const std::string marker = start.toStdString();
    for (const auto& existing : m_rules.comments) {
        if (existing.first == marker)
            fail(QStringLiteral("comment start \"%1\" is given twice").arg(start));
    }
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <comment>"));
    m_rules.comments.emplace_back(marker, style);
}

void SyntaxDefinitionReader::readString() {
    checkAttributes({"quote"_L1, "escape"_L1, "style"_L1});
    const unsigned char quote = punctuationValue("quote"_L1);
    // -1 equals no byte value, so without an escape attribute the scan in styleLine never skips a
    // character.
    const std::int16_t escape =
        m_xml.attributes().hasAttribute("escape"_L1) ? punctuationValue("escape"_L1) : -1;
    const std::uint8_t style = styleAttribute();
    if (m_rules.quoteStyle[quote] >= 0)
        fail(QStringLiteral("quote %1 is given twice").arg(QChar(quote)));
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <string>"));
    m_rules.quoteStyle[quote] = style;
    m_rules.quoteEscape[quote] = escape;
}

// <number>, <label> and <locallabel>: a built-in NASM token class and the style for it.
void SyntaxDefinitionReader::readTokenRule(int& style) {
    checkAttributes({"style"_L1});
    // The caller passes the field of the rule itself; a negative value there means that the
    // element has not been seen yet.
    if (style >= 0)
        fail(QStringLiteral("<%1> is given twice").arg(m_xml.qualifiedName()));
    style = styleAttribute();
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <%1>").arg(m_xml.qualifiedName()));
}

void SyntaxDefinitionReader::readPreprocessor() {
    checkAttributes({"prefix"_L1, "style"_L1});
    if (m_rules.preprocessorStyle >= 0)
        fail(QStringLiteral("<preprocessor> is given twice"));
    m_rules.preprocessorPrefix = punctuationValue("prefix"_L1);
    m_rules.preprocessorStyle = styleAttribute();
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <preprocessor>"));
}

SyntaxDefinition::Rules SyntaxDefinitionReader::read() {
    // Skips what may precede the root, such as the XML declaration and comments.
    do {
        readNextOrFail();
        if (m_xml.atEnd())
            fail(QStringLiteral("no <syntax> element"));
    } while (!m_xml.isStartElement());
    if (m_xml.qualifiedName() != "syntax"_L1)
        fail(QStringLiteral("the root element is <%1>, not <syntax>").arg(m_xml.qualifiedName()));
    checkAttributes({});
    while (true) {
        readNextOrFail();
        // Each element's reader consumes its own end tag, so an end tag seen here can only be that
        // of <syntax>.
        if (m_xml.isEndElement())
            break;
        if (m_xml.isCharacters() && !m_xml.isWhitespace())
            fail(QStringLiteral("unexpected text in <syntax>"));
        if (!m_xml.isStartElement())
            continue;
        const QStringView name = m_xml.qualifiedName();
        if (name == "style"_L1)
            readStyle();
        else if (name == "keywords"_L1)
            readKeywords();
        else if (name == "comment"_L1)
            readComment();
        else if (name == "string"_L1)
            readString();
        else if (name == "number"_L1)
            readTokenRule(m_rules.numberStyle);
        else if (name == "label"_L1)
            readTokenRule(m_rules.labelStyle);
        else if (name == "locallabel"_L1)
            readTokenRule(m_rules.localLabelStyle);
        else if (name == "preprocessor"_L1)
            readPreprocessor();
        else
            fail(QStringLiteral("unknown element <%1>").arg(name));
    }
    if (m_rules.styles.empty())
        fail(QStringLiteral("no <style> element"));
    // Whatever follows the root may still be malformed.
    while (!m_xml.atEnd())
        readNextOrFail();
    // A member is not moved out by a plain return, so the move is spelled out. It leaves the
    // reader's rules emptied: a reader serves for one read.
    return std::move(m_rules);
}

void SyntaxDefinition::LoadFromFile(const QString& path) {
    const QString fileName = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SyntaxDefinitionError(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so without this check a file read in part
    // could go on to the parser.
    if (file.error() != QFileDevice::NoError)
        throw SyntaxDefinitionError(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    LoadFromBytes(bytes, path);
}

void SyntaxDefinition::LoadFromBytes(const QByteArray& bytes, const QString& path) {
    // If read throws, the assignment does not happen and the previous rules stay in force. The
    // path serves only for error messages.
    m_rules = SyntaxDefinitionReader(path, bytes).read();
}

// The styles array must have room for one byte per byte of text. No state passes from one line to
// the next, so a text may be styled in parts as long as each part begins at the start of a line.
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
    // Both 0 and -1 (no rule) leave the zeros from the memset above in place, so callers can pass
    // a missing style without testing for it.
    const auto paint = [styles](std::size_t from, std::size_t to, int style) {
        if (style > 0)
            std::memset(styles + from, style, to - from);
    };
    bool firstToken = true;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (is(c, Blank)) {
            ++i;
            continue;
        }
        // Only the first token of a line can be a label with a colon. Whatever it turns out to be,
        // even a bracket, it uses up that chance.
        const bool wasFirst = firstToken;
        firstToken = false;

        // Comments are tried before all other rules, and in the order of the definition: with ";"
        // listed before ";;", the text ";; x" takes the style of ";". Markers inside a string are
        // not seen here, because the string is skipped as a whole.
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
                // An escape takes the next character with it, so a quote after it does not end the
                // string. At the very end of the line there is no next character, and a step of 2
                // would carry j past n. A string left open is painted up to the end of the line.
                j += (s[j] == escape && j + 1 < n) ? 2 : 1;
            }
            paint(i, j, rules.quoteStyle[c]);
            i = j;
            continue;
        }

        if (c == rules.preprocessorPrefix && rules.preprocessorStyle >= 0) {
            // %define, %1, %%local, %$context, %!environment
            std::size_t j = i + 1;
            while (j < n && (s[j] == '%' || s[j] == '$' || s[j] == '!'))
                ++j;
            std::size_t k = j;
            while (k < n && is(s[k], WordChar))
                ++k;
            // In "%%local" j stops after the two signs and k after the name. With no name
            // following, as in "a % b", it is the modulo operator and stays plain.
            if (k > j)
                paint(i, k, rules.preprocessorStyle);
            i = k;
            continue;
        }

        // Has to come before the word rule, as '$' may also begin a word: "$0f" is a number,
        // "$eax" a name.
        if (is(c, Digit) || (c == '$' && i + 1 < n && is(s[i + 1], Digit))) {
            const std::size_t j = numberEnd(s, n, i);
            if (rules.numberStyle >= 0 && isNasmNumber(s + i, j - i))
                paint(i, j, rules.numberStyle);
            // A malformed number is skipped whole and left plain, so its tail is not taken for a
            // keyword.
            i = j;
            continue;
        }

        if (is(c, WordStart)) {
            std::size_t j = i + 1;
            while (j < n && is(s[j], WordChar))
                ++j;
            int style = -1;
            // Blanks may stand before the colon, so "start :" is a label too. This comes before
            // the keyword lookup, so a keyword used as a label is painted as a label. The colon
            // itself is left plain.
            if (wasFirst && rules.labelStyle >= 0) {
                std::size_t k = j;
                while (k < n && is(s[k], Blank))
                    ++k;
                if (k < n && s[k] == ':')
                    style = rules.labelStyle;
            }
            if (style < 0)
                style = rules.keywords.find(
                    std::string_view(reinterpret_cast<const char*>(s + i), j - i));
            // Names like ".next" are recognised anywhere in the line, so jumps to a local label
            // are painted as well as its definition. A keyword that begins with '.' takes
            // precedence.
            if (style < 0 && c == '.')
                style = rules.localLabelStyle;
            paint(i, j, style);
            i = j;
            continue;
        }
        // Operators, brackets, commas and the bytes of non-ASCII characters end up here one at a
        // time and keep style 0.
        ++i;
    }
}
