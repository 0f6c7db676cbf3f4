#include "documents/DocumentFile.h"

#include "platform/files/FileError.h"
#include "platform/files/FileStamp.h"
#include "platform/files/encodings/Encodings.h"

#include <QDir>

#include <new>
#include <optional>

namespace {

// Hands the text to a loader made only when the first of it arrives, so that a file refused
// unread leaves the editor as it was; passes the read's progress on.
class DocumentSink : public TextSink {
public:
    DocumentSink(SourceEditor& editor, const WriteProgress& progress, bool& touched)
        : m_editor(editor), m_progress(progress), m_touched(touched) {}

    void reserve(std::size_t bytes) override { loader().reserve(bytes); }
    void append(std::string_view utf8) override { loader().append(utf8); }
    void restart() override { loader().restart(); }
    void progress(qint64 done, qint64 total) override {
        if (m_progress)
            m_progress(done, total);
    }
    // The read is over: an empty file sent no text, and still replaces the old one.
    void finish() { loader(); }

private:
    SourceEditor::Loader& loader() {
        if (!m_loader) {
            m_touched = true;
            m_loader.emplace(m_editor);
        }
        return *m_loader;
    }

    SourceEditor& m_editor;
    const WriteProgress& m_progress;
    bool& m_touched;
    std::optional<SourceEditor::Loader> m_loader;
};

} // namespace

TextFileInfo ReadDocumentFile(SourceEditor& editor, const QString& fileName,
                              const std::string& encoding, const WriteProgress& progress,
                              const std::function<void()>& discard) {
    // The sink, and the loader in it, are gone before the handlers below run.
    bool touched = false;
    try {
        DocumentSink sink(editor, progress, touched);
        TextFileInfo info = encoding.empty() ? ReadTextFile(fileName, SystemDefaultEncoding(), sink)
                                             : ReadTextFileAs(fileName, encoding, sink);
        sink.finish();
        return info;
    } catch (const std::bad_alloc&) {
        // The report is made before the discard, which may close the document whose name it
        // is.
        FileError error(QStringLiteral("无法打开文件"), fileName, QStringLiteral("内存不足"));
        if (touched)
            discard();
        throw error;
    } catch (const FileError&) {
        if (touched)
            discard();
        throw;
    }
}

void ReadDocument(Document& document, const QString& fileName, const std::string& encoding,
                  const WriteProgress& progress, const std::function<void()>& discard) {
    const FileStamp stamp = StampFile(fileName);
    TextFileInfo info = ReadDocumentFile(*document.Editor, fileName, encoding, progress, discard);
    document.Editor->setModified(false);
    document.FileName = QDir::toNativeSeparators(fileName);
    document.Encoding = std::move(info.encoding);
    document.DroppedBytes = info.droppedBytes;
    document.RewrittenBreaks = info.rewrittenBreaks;
    document.ByteOrderMark = info.byteOrderMark;
    document.LineEnding = info.breaks.most();
    document.MixedLineEnds = info.breaks.mixed();
    document.UnsavedOutsideText = false;
    document.Disk.remember(stamp);
}

DocumentSave::DocumentSave(Document& document, const QString& fileName, LineEnd lineEnd)
    : m_document(document), m_fileName(fileName), m_lineEnd(lineEnd) {
    // Straight from the editor's buffer, which must stay as it is until the file is written:
    // UTF-8 text written with CR LF is not copied.
    try {
        m_bytes = std::make_unique<EncodedText>(document.Editor->contents(), document.Encoding,
                                                document.ByteOrderMark, lineEnd);
    } catch (const std::bad_alloc&) {
        throw FileError(QStringLiteral("无法写入文件"), fileName, QStringLiteral("内存不足"));
    }
}

void DocumentSave::write(const WriteProgress& progress) {
    WriteTextFile(m_fileName, *m_bytes, progress);
    // Our own save is not another program's change.
    m_document.Disk.remember(StampFile(m_fileName));
    // What the window shows is what the file holds.
    if (m_bytes->lostCharacters()) {
        SourceEditor& editor = *m_document.Editor;
        editor.changeTextTo(DecodeToUTF8(
            ConvertEncodingFromUTF8(editor.contents(), m_document.Encoding), m_document.Encoding));
    }
    m_bytes.reset();
    m_document.Editor->setModified(false);
    m_document.UnsavedOutsideText = false;
    m_document.DroppedBytes = false;
    m_document.LineEnding = m_lineEnd;
    m_document.MixedLineEnds = false;
    m_document.RewrittenBreaks = false;
}
