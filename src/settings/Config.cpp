#include "settings/Config.h"

#include "platform/files/AtomicFile.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view Section = "Options";
constexpr std::string_view CompilerKey = "Compiler";
constexpr std::string_view RecentFilesKey = "RecentFile";
constexpr std::string_view FontNameKey = "FontName";
constexpr std::string_view FontSizeKey = "FontSize";
constexpr std::string_view EmulatorKey = "Emulator";
constexpr std::string_view DosEmulatorKey = "DosEmulator";
constexpr std::string_view DefaultFontName = "Courer New";
constexpr std::string_view DefaultFontSize = "9";

// A settings file holds a handful of lines; one far larger is not one to read whole.
constexpr qint64 MaxFileBytes = 8 << 20;

// What tells one state of the file from another: a rewrite by another program, even one of the
// same size within the same second, changes the inode (a replace) or the change time.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        const auto same = [](const timespec& x, const timespec& y) {
            return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
        };
        return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
               a.size == b.size && same(a.modified, b.modified) && same(a.changed, b.changed);
    }
};

FileIdentity IdentityOf(const struct stat& info) {
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

struct Store {
    std::filesystem::path file;
    IniFile ini;
    // Why the existing file could not be read; while set, writing it would destroy its content.
    std::optional<std::string> readFailure;
    // The file as it was at the last read or write: another program's change since then is
    // read before the next write, so that the write does not undo it.
    FileIdentity seen;
    std::filesystem::path startFolder;
};

std::optional<Store> settings;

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

std::string valueOr(std::string_view key, std::string_view fallback) {
    return std::string(CurrentStore().ini.value(Section, key).value_or(fallback));
}

std::string ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error)).toStdString();
}

FileIdentity CurrentIdentity(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {};
    return IdentityOf(info);
}

// Reads the file into s, or sets s.readFailure and throws. A missing file reads as empty.
// Opened without waiting and looked at before any read: QFile would wait forever for a FIFO's
// writer and read a device (a link to /dev/zero) until memory runs out.
void ReadStoreFile(Store& s) {
    s.ini = IniFile{};
    s.seen = {};
    const auto fail = [&](std::string reason) {
        s.readFailure = std::move(reason);
        throw SettingsError("无法读取设置文件" + quotedName(s.file) + "：" + *s.readFailure);
    };
    const int fd = ::open(s.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A name under something that is not a folder names no file either; writing it fails
        // with the system's reason.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        fail(ErrnoText(errno));
    }
    QFile in;
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(ErrnoText(errno));
    if (S_ISDIR(info.st_mode))
        fail("它是一个文件夹");
    if (!S_ISREG(info.st_mode))
        fail("它不是普通文件（而是管道、设备或套接字）");
    if (info.st_size > MaxFileBytes)
        fail("文件过大（" + std::to_string(info.st_size) + " 字节，设置文件至多 " +
             std::to_string(MaxFileBytes) + " 字节）");
    // A file that grows while it is read is cut at the limit and refused all the same.
    const QByteArray bytes = in.read(MaxFileBytes + 1);
    if (in.error() != QFileDevice::NoError)
        fail(in.errorString().toStdString());
    if (bytes.size() > MaxFileBytes)
        fail("文件过大（设置文件至多 " + std::to_string(MaxFileBytes) + " 字节）");
    s.ini = IniFile::parse(std::string_view(bytes.constData(), bytes.size()));
    s.seen = IdentityOf(info);
}

void WriteFile(Store& s) {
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
    s.seen = CurrentIdentity(s.file);
}

void storeValue(std::string_view key, const std::string& value) {
    Store& s = CurrentStore();
    if (value.find_first_of("\r\n") != std::string::npos)
        throw SettingsError("无法写入设置文件" + quotedName(s.file) + "：设置项 " +
                            std::string(key) + " 的值含有换行符");
    // Another window of this program (or the user) may have written the file since: only this
    // one value goes onto what is there now. A file that went away is written from memory.
    const FileIdentity now = CurrentIdentity(s.file);
    if (!s.readFailure && now.exists && !(now == s.seen)) {
        IniFile ours = s.ini;
        try {
            ReadStoreFile(s);
        } catch (const SettingsError&) {
            s.ini = std::move(ours);
            s.ini.setValue(Section, key, value);
            throw;
        }
    }
    s.ini.setValue(Section, key, value);
    WriteFile(s);
}

} // namespace

void OpenSettings(const std::filesystem::path& file) {
    settings.emplace(Store{file, IniFile{}, std::nullopt, {}, std::filesystem::current_path()});
    ReadStoreFile(*settings);
}

std::filesystem::path StartupFolder() {
    return CurrentStore().startFolder;
}

std::string GetCompilerPath() {
    return valueOr(CompilerKey, {});
}

void SetCompilerPath(const std::string& path) {
    storeValue(CompilerKey, path);
}

std::string GetEmulatorPath() {
    return valueOr(EmulatorKey, {});
}

void SetEmulatorPath(const std::string& path) {
    storeValue(EmulatorKey, path);
}

std::string GetDosEmulatorPath() {
    return valueOr(DosEmulatorKey, {});
}

void SetDosEmulatorPath(const std::string& path) {
    storeValue(DosEmulatorKey, path);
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
    if (const std::optional<std::int32_t> size = parseInt32(text))
        return *size;
    throw SettingsError("设置文件" + quotedName(CurrentStore().file) + "中设置项 FontSize 的值“" +
                        excerpt(text) + "”不是有效的整数");
}

void SetFontSize(std::int32_t size) {
    storeValue(FontSizeKey, std::to_string(size));
}
