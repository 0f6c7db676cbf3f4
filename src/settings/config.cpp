/*
 * Holds the settings in one store in memory, shared by the getters and setters, and mirrors each
 * change to the file. The store is filled by OpenSettings, or by the first getter or setter that
 * needs it. Getters read memory alone; setters change one value there and then write the whole
 * file again. A file that exists but cannot be read leaves an empty store behind: getters then
 * give their defaults, and setters throw instead of writing.
 */
#include "settings/config.h"

#include "platform/AtomicFile.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view Section = "Options";
constexpr std::string_view CompilerKey = "Compiler";
constexpr std::string_view RecentFilesKey = "RecentFile";
constexpr std::string_view FontNameKey = "FontName";
constexpr std::string_view FontSizeKey = "FontSize";
constexpr std::string_view DefaultFontName = "Courer New";
constexpr std::string_view DefaultFontSize = "9";

struct Store {
    std::filesystem::path file;
    IniFile ini;
    // Why the existing file could not be read; while set, writing it would destroy its content.
    std::optional<std::string> readFailure;
};

std::optional<Store> settings;

// Goes through UTF-8, so the name does not depend on the system's narrow character encoding.
QString toQString(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                             static_cast<qsizetype>(utf8.size()));
}

// The file as the user would look for it, resolved against the current folder of this moment.
std::string quotedName(const std::filesystem::path& file) {
    const QString absolute =
        QDir::toNativeSeparators(QFileInfo(toQString(file)).absoluteFilePath());
    return "“" + absolute.toStdString() + "”";
}

// A hostile file may hold a megabyte in one value; an error box needs only its start.
std::string excerpt(std::string_view text) {
    constexpr std::size_t Limit = 80;
    if (text.size() <= Limit)
        return std::string(text);
    std::size_t cut = Limit;
    // text[cut] is the first byte left out. While it continues a UTF-8 character, the cut moves
    // back to that character's start: one at bytes 79 to 81 is dropped whole and 79 bytes remain.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "…";
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    using Limits = std::numeric_limits<std::int32_t>;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not. The
    // sign of min() is turned in 64 bits because the result does not fit in 32.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(Limits::min()) : std::int64_t{Limits::max()};
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Tested after each digit, so magnitude stays far below the 64-bit limit however many
        // digits follow.
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

Store& CurrentStore() {
    if (!settings)
        OpenSettings();
    return *settings;
}

// The fallback stands in for a missing key only; a key stored with an empty value gives the empty
// string.
std::string valueOr(std::string_view key, std::string_view fallback) {
    return std::string(CurrentStore().ini.value(Section, key).value_or(fallback));
}

void WriteFile(const Store& s) {
    if (s.readFailure)
        throw SettingsError("无法写入设置文件" + quotedName(s.file) + "：启动时未能读取该文件（" +
                            *s.readFailure + "），为免覆盖其中的内容，本次运行不写入它");
    // The user's configuration folder may not exist before the first setting is stored. When it
    // cannot be made, the write below fails and gives the system's reason.
    const QString file = toQString(s.file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString reason;
    if (!WriteFileAtomically(file, s.ini.serialize(), &reason))
        throw SettingsError("无法写入设置文件" + quotedName(s.file) + "：" + reason.toStdString());
}

void storeValue(std::string_view key, const std::string& value) {
    Store& s = CurrentStore();
    // Checked before the store is touched: a value takes one line of the file, and a break would
    // end it early.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw SettingsError("无法写入设置文件" + quotedName(s.file) + "：设置项 " +
                            std::string(key) + " 的值含有换行符");
    // Memory changes before the file does, so when WriteFile throws, getters already return the
    // new value.
    s.ini.setValue(Section, key, value);
    WriteFile(s);
}

} // namespace

void OpenSettings(const std::filesystem::path& file) {
    // The store is set before anything can throw, so CurrentStore finds it after a failed read and
    // does not open the file again.
    settings.emplace(Store{file, IniFile{}, std::nullopt});
    QFile in(toQString(file));
    // A missing file is no failure: readFailure stays unset and the first setter can create the
    // file.
    if (!in.exists())
        return;
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    // One test covers both a failed open and a read that broke off; the bytes alone could not tell
    // either from an empty file.
    if (in.error() != QFileDevice::NoError) {
        settings->readFailure = in.errorString().toStdString();
        throw SettingsError("无法读取设置文件" + quotedName(file) + "：" + *settings->readFailure);
    }
    settings->ini = IniFile::parse(std::string_view(bytes.constData(), bytes.size()));
}

std::string GetCompilerPath() {
    return valueOr(CompilerKey, {});
}

void SetCompilerPath(const std::string& path) {
    storeValue(CompilerKey, path);
}

std::string GetRecentFiles() {
    return valueOr(RecentFilesKey, {});
}

void SetRecentFiles(const std::string& files) {
    storeValue(RecentFilesKey, files);
}

std::string GetFontName() {
    return valueOr(FontNameKey, DefaultFontName);
}

void SetFontName(const std::string& name) {
    storeValue(FontNameKey, name);
}

std::int32_t GetFontSize() {
    const std::string text = valueOr(FontSizeKey, DefaultFontSize);
    // No stored size gives 9, while text such as "9pt" or an empty value throws.
    if (const std::optional<std::int32_t> size = parseInt32(text))
        return *size;
    throw SettingsError("设置文件" + quotedName(CurrentStore().file) + "中设置项 FontSize 的值“" +
                        excerpt(text) + "”不是有效的整数");
}

void SetFontSize(std::int32_t size) {
    storeValue(FontSizeKey, std::to_string(size));
}
