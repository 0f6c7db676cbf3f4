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

NasmInvocation MakeNasmInvocation(const std::string& compilerPath, const QString& sourcePath) {
    const std::string path = sourcePath.toStdString();
    std::string folder;
    std::string name = path;
    SplitPath(path, folder, name);
    std::string base = name;
    std::string ext;
    // A name without a dot, or whose only dot comes first, is a base name all of it: outputs
    // named by their extension alone would be hidden files that the next run overwrites.
    if (!SplitExt(name, base, ext) || base.empty())
        base = name;
    // NASM reads an argument beginning with "-" as an option.
    const std::string sourceArgument = name.starts_with('-') ? CurrentFolderPrefix + name : name;

    NasmInvocation invocation;
    invocation.program = QString::fromStdString(compilerPath);
    invocation.arguments = {QStringLiteral("-fbin"), QString::fromStdString(sourceArgument),
                            QString::fromStdString("-l" + base + ".lst"),
                            QString::fromStdString("-o" + base + ".bin")};
    invocation.workingFolder = QString::fromStdString(folder);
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
            continue;
        }
        if (!Pending.empty() && Pending.back() == '\r')
            Pending.pop_back();
        lines.append(decodeLine(Pending));
        Pending.clear();
    }
    return lines;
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
    if (!Utf8.hasError())
        return text;
    return QString::fromStdString(SystemCPToUTF8(line, CodePage));
}
