#include "settings/Config.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileStamp.h"
#include "platform/files/RegularFile.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view Section = "Options";
constexpr std::string_view CompilerKey = "Compiler";
constexpr std::string_view RecentFilesKey = "RecentFile";
constexpr std::string_view RecentlyOpenedKey = "RecentlyOpened";
constexpr std::string_view PanelSizesKey = "PanelSizes";
constexpr std::string_view FontNameKey = "FontName";
constexpr std::string_view FontSizeKey = "FontSize";
constexpr std::string_view EmulatorKey = "Emulator";
constexpr std::string_view DosEmulatorKey = "DosEmulator";
constexpr std::string_view ReferenceTipsKey = "ReferenceTips";
constexpr std::string_view LineEndingKey = "LineEnding";
constexpr std::string_view DefaultFontName = "Courer New";
constexpr std::string_view DefaultFontSize = "9";

// A settings file holds a handful of lines; one far larger is not one to read whole.
constexpr qint64 MaxFileBytes = 8 << 20;

struct Store {
    std::filesystem::path file;
    IniFile ini;
    // Why the existing file could not be read; while set, writing it would destroy its content.
    std::optional<std::string> readFailure;
    // The file holds NUL bytes or bytes that are not UTF-8: no settings file, whatever its name
    // (a link to another file, say). It is never written; the settings of this run live in
    // memory, which the first write tells once.
    bool notSettings = false;
    bool toldNotSettings = false;
    // The file as it was at the last read or write: another program's change since then is
    // read before the next write, so that the write does not undo it.
    FileStamp seen;
    std::filesystem::path startFolder;
};

std::optional<Store> settings;

QString ToQString(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                             static_cast<qsizetype>(utf8.size()));
}

// The file as the user would look for it, resolved against the current folder of this moment.
std::string QuotedName(const std::filesystem::path& file) {
    const QString absolute =
        QDir::toNativeSeparators(QFileInfo(ToQString(file)).absoluteFilePath());
    return "“" + absolute.toStdString() + "”";
}

// A hostile file may hold a megabyte in one value; an error box needs only its start.
std::string Excerpt(std::string_view text) {
    constexpr std::size_t Limit = 80;
    if (text.size() <= Limit)
        return std::string(text);
    std::size_t cut = Limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "…";
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    using Limits = std::numeric_limits<std::int32_t>;
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(Limits::min()) : std::int64_t{Limits::max()};
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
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

std::string ValueOr(std::string_view key, std::string_view fallback) {
    return std::string(CurrentStore().ini.value(Section, key).value_or(fallback));
}

std::string ErrnoText(int error) {
    return SystemReason(error).toStdString();
}

// Reads the file into s, or sets s.readFailure and throws. A missing file reads as empty.
// Opened without waiting and looked at before any read: QFile would wait forever for a FIFO's
// writer and read a device (a link to /dev/zero) until memory runs out.
void ReadStoreFile(Store& s) {
    s.ini = IniFile{};
    s.seen = {};
    const auto fail = [&](std::string reason) {
        s.readFailure = std::move(reason);
        throw SettingsError("无法读取设置文件" + QuotedName(s.file) + "：" + *s.readFailure);
    };
    // Stamped before reading: a change made while it is read is noticed before the next write.
    const FileStamp stamp = StampFile(ToQString(s.file));
    RegularFile opened(QFile::encodeName(ToQString(s.file)));
    switch (opened.result()) {
    case RegularFile::Result::Opened:
        break;
    case RegularFile::Result::Missing:
        // A name under something that is not a folder names no file either; writing it fails
        // with the system's reason.
        return;
    case RegularFile::Result::Folder:
        return fail("它是一个文件夹");
    case RegularFile::Result::NotRegular:
        return fail("它不是普通文件（而是管道、设备或套接字）");
    case RegularFile::Result::Failed:
        return fail(ErrnoText(opened.error()));
    }
    const off_t size = opened.info().st_size;
    if (size > MaxFileBytes)
        fail("文件过大（" + std::to_string(size) + " 字节，设置文件至多 " +
             std::to_string(MaxFileBytes) + " 字节）");
    QFile in;
    in.open(opened.takeDescriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // A file that grows while it is read is cut at the limit and refused all the same.
    const QByteArray bytes = in.read(MaxFileBytes + 1);
    if (in.error() != QFileDevice::NoError)
        fail(in.errorString().toStdString());
    if (bytes.size() > MaxFileBytes)
        fail("文件过大（设置文件至多 " + std::to_string(MaxFileBytes) + " 字节）");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // decoding happens only here
    s.notSettings = bytes.contains('\0') || utf8.hasError();
    if (!s.notSettings)
        s.ini = IniFile::parse(std::string_view(bytes.constData(), bytes.size()));
    s.seen = stamp;
}

void WriteFile(Store& s) {
    if (s.readFailure)
        throw SettingsError("无法写入设置文件" + QuotedName(s.file) + "：启动时未能读取该文件（" +
                            *s.readFailure + "），为免覆盖其中的内容，本次运行不写入它");
    if (s.notSettings) {
        if (std::exchange(s.toldNotSettings, true))
            return;
        throw SettingsError("无法写入设置文件" + QuotedName(s.file) +
                            "：它含有空字节或无效的 UTF-8 字节，不是设置文件。为免覆盖其中的内容，"
                            "本次运行的设置只保存在内存中");
    }
    // The user's configuration folder may not exist before the first setting is stored. When it
    // cannot be made, the write below fails and gives the system's reason.
    const QString file = ToQString(s.file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString reason;
    if (!WriteFileAtomically(file, s.ini.serialize(), &reason))
        throw SettingsError("无法写入设置文件" + QuotedName(s.file) + "：" + reason.toStdString());
    s.seen = StampFile(file);
}

void StoreValue(std::string_view key, const std::string& value) {
    Store& s = CurrentStore();
    if (value.find_first_of("\r\n") != std::string::npos)
        throw SettingsError("无法写入设置文件" + QuotedName(s.file) + "：设置项 " +
                            std::string(key) + " 的值含有换行符");
    // Another window of this program (or the user) may have written the file since: only this
    // one value goes onto what is there now. A file that went away is written from memory.
    const FileStamp now = StampFile(ToQString(s.file));
    if (!s.readFailure && !s.notSettings && now.exists && now != s.seen) {
        IniFile ours = s.ini;
        try {
            ReadStoreFile(s);
        } catch (const SettingsError&) {
            s.ini = std::move(ours);
            s.ini.setValue(Section, key, value);
            throw;
        }
        // What replaced it is no settings file: this run's settings stay.
        if (s.notSettings)
            s.ini = std::move(ours);
    }
    s.ini.setValue(Section, key, value);
    WriteFile(s);
}

} // namespace

void OpenSettings(const std::filesystem::path& file) {
    settings.emplace(
        Store{file, IniFile{}, std::nullopt, false, false, {}, std::filesystem::current_path()});
    ReadStoreFile(*settings);
}

std::filesystem::path StartupFolder() {
    return CurrentStore().startFolder;
}

std::string GetCompilerPath() {
    return ValueOr(CompilerKey, {});
}

void SetCompilerPath(const std::string& path) {
    StoreValue(CompilerKey, path);
}

std::string GetEmulatorPath() {
    return ValueOr(EmulatorKey, {});
}

void SetEmulatorPath(const std::string& path) {
    StoreValue(EmulatorKey, path);
}

std::string GetDosEmulatorPath() {
    return ValueOr(DosEmulatorKey, {});
}

void SetDosEmulatorPath(const std::string& path) {
    StoreValue(DosEmulatorKey, path);
}

std::string GetLineEnding() {
    return ValueOr(LineEndingKey, {});
}

void SetLineEnding(const std::string& choice) {
    StoreValue(LineEndingKey, choice);
}

std::string GetRecentFiles() {
    return ValueOr(RecentFilesKey, {});
}

void SetRecentFiles(const std::string& files) {
    StoreValue(RecentFilesKey, files);
}

std::string GetRecentlyOpened() {
    return ValueOr(RecentlyOpenedKey, {});
}

void SetRecentlyOpened(const std::string& files) {
    StoreValue(RecentlyOpenedKey, files);
}

std::string GetPanelSizes() {
    return ValueOr(PanelSizesKey, {});
}

void SetPanelSizes(const std::string& sizes) {
    StoreValue(PanelSizesKey, sizes);
}

std::string GetFontName() {
    return ValueOr(FontNameKey, DefaultFontName);
}

void SetFontName(const std::string& name) {
    StoreValue(FontNameKey, name);
}

std::int32_t GetFontSize() {
    const std::string text = ValueOr(FontSizeKey, DefaultFontSize);
    if (const std::optional<std::int32_t> size = ParseInt32(text))
        return *size;
    throw SettingsError("设置文件" + QuotedName(CurrentStore().file) + "中设置项 FontSize 的值“" +
                        Excerpt(text) + "”不是有效的整数");
}

void SetFontSize(std::int32_t size) {
    StoreValue(FontSizeKey, std::to_string(size));
}

bool GetReferenceTips() {
    return ValueOr(ReferenceTipsKey, "1") != "0";
}

void SetReferenceTips(bool shown) {
    StoreValue(ReferenceTipsKey, shown ? "1" : "0");
}
