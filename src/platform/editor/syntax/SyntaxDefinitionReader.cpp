/*
 * Parses the XML in a single forward pass of one QXmlStreamReader, which all the helpers share.
 * read() walks the children of <syntax> and hands each start tag to the function for that element,
 * which takes the attributes while the reader still stands on the tag and then runs to the end tag
 * with readText(). Style names are turned into numbers at once, so a <style> has to come before
 * the elements that use it. An error in the XML or its values throws with line and column, which
 * ends the load.
 */
#include "platform/editor/syntax/SyntaxDefinition.h"

#include "platform/editor/syntax/NasmTokens.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;

// Reads a definition file into a fresh set of rules; the caller swaps them in only when the
// whole file was read without an error.
class SyntaxDefinitionReader {
public:
    // The path serves error messages only; the XML is read from the bytes.
    SyntaxDefinitionReader(const QString& path, const QByteArray& bytes)
        : m_fileName(QDir::toNativeSeparators(path)), m_xml(bytes) {}

    SyntaxDefinition::Rules read();

private:
    using Rules = SyntaxDefinition::Rules;

    [[noreturn]] void failAt(qint64 line, qint64 column, const QString& reason) const;
    [[noreturn]] void fail(const QString& reason) const {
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

void SyntaxDefinitionReader::failAt(qint64 line, qint64 column, const QString& reason) const {
    // One multi-argument arg(), so that a '%' in the file name is never taken for a marker.
    throw SyntaxDefinitionError(
        QStringLiteral("%1:%2:%3: %4")
            .arg(m_fileName, QString::number(line), QString::number(column + 1), reason)
            .toStdString());
}

// The parsing moves forward only through here, so a malformed or truncated document throws at
// once. The endless loops in readText() and read() rely on that to finish.
void SyntaxDefinitionReader::readNextOrFail() {
    m_xml.readNext();
    if (m_xml.hasError())
        fail(m_xml.errorString());
    if (m_xml.isDTD())
        fail(QStringLiteral("document type declarations are not allowed"));
}

// Must run while the reader is on the start tag, since the attributes are gone once the next token
// is read. The same holds for required(), flagValue() and the other attribute helpers.
void SyntaxDefinitionReader::checkAttributes(
    std::initializer_list<QLatin1StringView> allowed) const {
    for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
        if (std::find(allowed.begin(), allowed.end(), attribute.qualifiedName()) == allowed.end())
            fail(QStringLiteral("unknown attribute \"%1\" on <%2>")
                     .arg(attribute.qualifiedName(), m_xml.qualifiedName()));
    }
}

// Checks only that the attribute is present. An empty value is returned as it stands, for the
// caller to judge.
QString SyntaxDefinitionReader::required(QLatin1StringView attribute) const {
    if (!m_xml.attributes().hasAttribute(attribute))
        fail(QStringLiteral("<%1> needs the attribute \"%2\"")
                 .arg(m_xml.qualifiedName(), attribute));
    return m_xml.attributes().value(attribute).toString();
}

// The style's number is its position in the file: the third <style> has number 2. MaxStyles keeps
// these numbers well inside a byte.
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
    while (true) {
        readNextOrFail();
        // Leaves the reader on the end tag of the element, which read() counts on when it looks
        // for the end of <syntax>.
        if (m_xml.isEndElement())
            return text;
        if (m_xml.isStartElement())
            fail(QStringLiteral("unknown element <%1> inside <%2>")
                     .arg(m_xml.qualifiedName(), element));
        // The text may arrive in several pieces, for instance around an XML comment, so they are
        // joined.
        if (m_xml.isCharacters())
            text += m_xml.text();
    }
}

// Each digit shifts the value by four bits, so the six digits of "#1E90FF" give 0x1E90FF.
std::uint32_t SyntaxDefinitionReader::colourValue(const QString& text) const {
    std::uint32_t value = 0;
    bool ok = text.size() == 7 && text.front() == u'#';
    for (qsizetype i = 1; ok && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Tested before the cast, which would otherwise cut U+0130 down to 0x30 and accept it as
        // the digit '0'.
        const int digit = c < 0x80 ? nasm::DigitValue(static_cast<unsigned char>(c)) : 99;
        ok = digit < 16;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    if (!ok)
        fail(QStringLiteral("bad colour \"%1\": expected #RRGGBB").arg(text));
    return value;
}

// Only the exact lower-case words count, so "True" or "1" is an error and not the fallback.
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
    const QString value = required(attribute);
    // The length is tested first, so value[0] exists. Unicode files '`', '$' and '+' under symbols
    // and not punctuation, so both classes are accepted.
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
    // The style about to be added would get the number size(), so the last one accepted is number
    // 31.
    if (m_rules.styles.size() == SyntaxDefinition::MaxStyles)
        fail(QStringLiteral("more than %1 styles").arg(SyntaxDefinition::MaxStyles));
    style.colour = colourValue(required("colour"_L1));
    if (m_xml.attributes().hasAttribute("background"_L1))
        style.background = colourValue(m_xml.attributes().value("background"_L1).toString());
    style.bold = flagValue("bold"_L1, false);
    style.italic = flagValue("italic"_L1, false);
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <style>"));
    // Added at the end, because the position in this list is the number that styleAttribute()
    // hands out and styleText() writes.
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
                // A line break puts the next character at column 0 of the following line, counted
                // as Qt does; failAt() adds the one.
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
        // Equal sizes mean pure ASCII, since any other character takes more bytes in UTF-8 than
        // units in UTF-16. The word has at least one character here, so bytes[0] exists.
        const bool nasmWord = bytes.size() == word.size() &&
                              nasm::Is(static_cast<unsigned char>(bytes[0]), nasm::WordStart) &&
                              std::all_of(bytes.begin(), bytes.end(), [](char c) {
                                  return nasm::Is(static_cast<unsigned char>(c), nasm::WordChar);
                              });
        if (!nasmWord)
            failAt(line, column, QStringLiteral("\"%1\" is not a NASM word").arg(word));
        // The table stores a length in one byte, and find() turns away longer words without a
        // search, so a longer keyword could not be matched.
        if (static_cast<std::size_t>(bytes.size()) > SyntaxDefinition::MaxKeywordLength)
            failAt(line, column,
                   QStringLiteral("keyword \"%1\" is longer than %2 characters")
                       .arg(word)
                       .arg(SyntaxDefinition::MaxKeywordLength));
        // The table folds case and is shared by all <keywords> elements, so "MOV" after "mov" is a
        // duplicate even under another style.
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
    // An empty marker would match at the first token of every line and turn the whole line into a
    // comment. A marker that begins with a blank could not match, as styleLine() skips blanks
    // before it compares.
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
    // The order matters when one marker begins another: with ";" listed before ";;", a line
    // starting with ";;" gets the style of ";".
    m_rules.comments.emplace_back(marker, style);
}

void SyntaxDefinitionReader::readString() {
    checkAttributes({"quote"_L1, "escape"_L1, "style"_L1});
    const unsigned char quote = punctuationValue("quote"_L1);
    // Kept wider than a byte so that -1 for no escape differs from every byte value that
    // styleLine() compares it with.
    const std::int16_t escape =
        m_xml.attributes().hasAttribute("escape"_L1) ? punctuationValue("escape"_L1) : -1;
    const std::uint8_t style = styleAttribute();
    // Style 0 is a valid choice, so a quote counts as taken from 0 upwards and as free only at -1.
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
    // The reference leads to a field of m_rules that starts at -1, so its value also tells whether
    // the element has been seen before.
    if (style >= 0)
        fail(QStringLiteral("<%1> is given twice").arg(m_xml.qualifiedName()));
    style = styleAttribute();
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <%1>").arg(m_xml.qualifiedName()));
}

void SyntaxDefinitionReader::readPreprocessor() {
    checkAttributes({"prefix"_L1, "style"_L1});
    // The style marks the rule as present, so a definition can have only one prefix.
    if (m_rules.preprocessorStyle >= 0)
        fail(QStringLiteral("<preprocessor> is given twice"));
    m_rules.preprocessorPrefix = punctuationValue("prefix"_L1);
    m_rules.preprocessorStyle = styleAttribute();
    if (!readText().trimmed().isEmpty())
        fail(QStringLiteral("unexpected text in <preprocessor>"));
}

SyntaxDefinition::Rules SyntaxDefinitionReader::read() {
    // Passes over the XML declaration and any comments ahead of the root element.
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
        // The functions below consume their own end tags, so an end tag seen here can only be that
        // of <syntax>.
        if (m_xml.isEndElement())
            break;
        if (m_xml.isCharacters() && !m_xml.isWhitespace())
            fail(QStringLiteral("unexpected text in <syntax>"));
        // XML comments and the white space between elements are passed over.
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
    // Style 0 is what styleText() gives to unclaimed text and line breaks, so at least one style
    // has to exist.
    if (m_rules.styles.empty())
        fail(QStringLiteral("no <style> element"));
    // Whatever follows the root may still be malformed.
    while (!m_xml.atEnd())
        readNextOrFail();
    // A member is not moved from implicitly on return. The move leaves the reader spent, so read()
    // serves for one call.
    return std::move(m_rules);
}

void SyntaxDefinition::LoadFromFile(const QString& path) {
    const QString fileName = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SyntaxDefinitionError(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // readAll() has no way to report a failure and returns what it got, so the error state is
    // checked before a partial file is parsed.
    if (file.error() != QFileDevice::NoError)
        throw SyntaxDefinitionError(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    LoadFromBytes(bytes, path);
}

// The assignment happens only after read() has returned, so a throw leaves the old rules in place.
// On success the old Style objects are gone, and references to them taken through styles() must
// not be used any more.
void SyntaxDefinition::LoadFromBytes(const QByteArray& bytes, const QString& path) {
    m_rules = SyntaxDefinitionReader(path, bytes).read();
}
