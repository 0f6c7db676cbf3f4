#include "assembling/NasmInvocation.h"

#include "assembling/SplitPath.h"
#include "platform/AsciiText.h"

namespace {

#ifdef _WIN32
constexpr const char* CurrentFolderPrefix = ".\\";
#else
constexpr const char* CurrentFolderPrefix = "./";
#endif

} // namespace

std::string CleanCompilerPath(const std::string& stored) {
    std::string_view path = TrimControlBytes(stored);
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    return std::string(path);
}

std::string ResolveCompilerPath(const std::string& path, const std::filesystem::path& folder) {
    const std::filesystem::path program(path);
    if (program.is_absolute() || !program.has_parent_path())
        return path;
    return (folder / program).lexically_normal().string();
}

namespace {

// The source's folder, name and the base name that NASM's outputs take.
struct SourceName {
    std::string folder;
    std::string name;
    std::string base;
};

SourceName SplitSource(const QString& sourcePath) {
    const std::string path = sourcePath.toStdString();
    SourceName source{{}, path, {}};
    SplitPath(path, source.folder, source.name);
    std::string ext;
    // A name without a dot, or whose only dot comes first, is a base name all of it: outputs
    // named by their extension alone would be hidden files that the next run overwrites.
    if (!SplitExt(source.name, source.base, ext) || source.base.empty())
        source.base = source.name;
    return source;
}

} // namespace

QString AssembledBinaryPath(const QString& sourcePath) {
    const SourceName source = SplitSource(sourcePath);
    // The folder keeps its separator.
    return QString::fromStdString(source.folder + source.base + ".bin");
}

NasmInvocation MakeNasmInvocation(const std::string& compilerPath, const QString& sourcePath) {
    const auto [folder, name, base] = SplitSource(sourcePath);
    // NASM reads an argument beginning with "-" as an option.
    const std::string sourceArgument = name.starts_with('-') ? CurrentFolderPrefix + name : name;

    NasmInvocation invocation;
    invocation.program = QString::fromStdString(compilerPath);
    invocation.arguments = {QStringLiteral("-fbin"), QString::fromStdString(sourceArgument),
                            QString::fromStdString("-l" + base + ".lst"),
                            QString::fromStdString("-o" + base + ".bin")};
    invocation.workingFolder = QString::fromStdString(folder);
    invocation.outputs = {AssembledBinaryPath(sourcePath),
                          QString::fromStdString(folder + base + ".lst")};
    return invocation;
}

NasmOutputDecoder::NasmOutputDecoder(unsigned codePage)
    : CodePage(codePage),
      // Each line is decoded on its own: a sequence cut off at its end is invalid, not waiting
      // for more. A byte order mark at its start is output like any other, not a marker.
      Utf8(QStringConverter::Utf8,
           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom) {}

QStringList NasmOutputDecoder::take(std::string_view chunk) {
    QStringList lines;
    for (const char c : chunk) {
        if (c == '\0')
            continue;
        if (c != '\n') {
            Pending.push_back(c);
            if (Pending.size() >= MaxLineBytes)
                cutPiece(lines);
            continue;
        }
        if (!Pending.empty() && Pending.back() == '\r')
            Pending.pop_back();
        lines.append(decodeLine(Pending));
        Pending.clear();
    }
    return lines;
}

void NasmOutputDecoder::cutPiece(QStringList& lines) {
    // The cut goes before a UTF-8 sequence that is not complete yet, and before a CR that may
    // belong to a CR LF; what is cut off waits for the rest of the line.
    std::size_t cut = Pending.size();
    std::size_t lead = cut - 1;
    while (lead > 0 && cut - lead < 4 && (static_cast<unsigned char>(Pending[lead]) & 0xC0) == 0x80)
        --lead;
    const auto first = static_cast<unsigned char>(Pending[lead]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead > 0 && lead + length > cut)
        cut = lead;
    if (cut > 1 && Pending[cut - 1] == '\r')
        --cut;
    lines.append(decodeLine(std::string_view(Pending).substr(0, cut)));
    Pending.erase(0, cut);
}

QStringList NasmOutputDecoder::finish() {
    QStringList lines;
    if (!Pending.empty() && Pending.back() == '\r')
        Pending.pop_back();
    if (!Pending.empty())
        lines.append(decodeLine(Pending));
    Pending.clear();
    return lines;
}

QString NasmOutputDecoder::decodeLine(std::string_view line) {
    Utf8.resetState();
    QString text = Utf8.decode(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    if (Utf8.hasError())
        text = QString::fromStdString(SystemCPToUTF8(line, CodePage));
    // A text document starts a new line at each of these (and takes the last two for frames).
    for (QChar& c : text)
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
            c == QChar(0xFDD1))
            c = QChar::ReplacementCharacter;
    return text;
}
