#include "assembling/MessageNavigation.h"

#include "assembling/NasmMessage.h"
#include "assembling/NasmOutputHighlighter.h"
#include "assembling/NasmOutputMemo.h"
#include "documents/OpenDocuments.h"
#include "platform/ErrorReport.h"
#include "platform/editor/SourceEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>
#include <vector>

namespace {

constexpr int MarkerMargin = 1;
constexpr const char* MarkersDefined = "vexloMessageMarkers";

int MarkerOf(NasmMessageKind kind) {
    switch (kind) {
    case NasmMessageKind::Error:
    case NasmMessageKind::Fatal:
        return MessageNavigation::ErrorMarker;
    case NasmMessageKind::Warning:
        return MessageNavigation::WarningMarker;
    case NasmMessageKind::Note:
        break;
    }
    return -1;
}

void ClearMarkers(SourceEditor* editor) {
    editor->markerDeleteAll(MessageNavigation::ErrorMarker);
    editor->markerDeleteAll(MessageNavigation::WarningMarker);
}

// The markers and their margin, set up on an editor's first marking: an editor that never
// shows a message keeps its text where it was.
void PrepareMarkers(SourceEditor* editor) {
    if (editor->property(MarkersDefined).toBool())
        return;
    editor->setProperty(MarkersDefined, true);
    // Shape as well as colour tells them apart.
    editor->markerDefine(QsciScintilla::Circle, MessageNavigation::ErrorMarker);
    editor->setMarkerBackgroundColor(NasmOutputHighlighter::ErrorColour,
                                     MessageNavigation::ErrorMarker);
    editor->setMarkerForegroundColor(NasmOutputHighlighter::ErrorColour,
                                     MessageNavigation::ErrorMarker);
    editor->markerDefine(QsciScintilla::RightTriangle, MessageNavigation::WarningMarker);
    editor->setMarkerBackgroundColor(NasmOutputHighlighter::WarningColour,
                                     MessageNavigation::WarningMarker);
    editor->setMarkerForegroundColor(NasmOutputHighlighter::WarningColour,
                                     MessageNavigation::WarningMarker);
    editor->setMarginType(MarkerMargin, QsciScintilla::SymbolMargin);
    editor->setMarginWidth(MarkerMargin, QFontMetrics(editor->editorFont()).height());
}

QString CanonicalPath(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

} // namespace

MessageNavigation::MessageNavigation(QPlainTextEdit* memo, OpenDocuments* documents,
                                     QObject* parent)
    : QObject(parent), m_memo(memo), m_documents(documents) {
    new NasmOutputHighlighter(memo->document());
    memo->installEventFilter(this);
    memo->viewport()->installEventFilter(this);
}

void MessageNavigation::beginRun(const QString& sourceFolder) {
    m_sourceFolder = sourceFolder;
    m_marks.clear();
    for (const OpenDocuments::Document& doc : m_documents->documents())
        ClearMarkers(doc.editor);
}

void MessageNavigation::markOpenDocuments() {
    markDocuments(nullptr);
}

void MessageNavigation::markDocuments(SourceEditor* only) {
    QHash<QString, SourceEditor*> open; // canonical path -> its first tab's editor
    for (const OpenDocuments::Document& doc : m_documents->documents()) {
        if (only && doc.editor != only)
            continue;
        const QString path = CanonicalPath(doc.fileName);
        if (!path.isEmpty() && !open.contains(path))
            open.insert(path, doc.editor);
    }
    if (open.isEmpty())
        return;
    for (SourceEditor* editor : std::as_const(open))
        PrepareMarkers(editor);

    // A long output names few files many times, and often one line many times over: each name
    // is looked up on disk once, and a message like the one before it costs a comparison.
    struct Target {
        QString name; // as NASM printed it
        QString path; // canonical; empty for a file that does not exist
        SourceEditor* editor = nullptr;
    };
    QHash<QString, Target> targetOfName;
    Target target;
    int lastLine = 0;
    int lastMarker = -1;
    for (QTextBlock block = m_memo->document()->begin(); block.isValid(); block = block.next()) {
        if (NasmOutputMemo::IsHintLine(block))
            continue;
        const QString text = block.text();
        const std::optional<NasmMessage> message = ParseNasmMessage(text);
        if (!message || message->line <= 0)
            continue;
        const int marker = MarkerOf(message->kind);
        if (marker < 0)
            continue;
        if (target.name.isNull() || target.name != message->file) {
            const QString name = message->file.toString();
            auto found = targetOfName.constFind(name);
            if (found == targetOfName.constEnd()) {
                QString path = CanonicalPath(ResolveMessageFile(name, m_sourceFolder));
                SourceEditor* editor = open.value(path);
                found = targetOfName.insert(name, {name, std::move(path), editor});
            }
            target = found.value();
            lastMarker = -1;
        }
        if (!target.editor || (message->line == lastLine && marker == lastMarker))
            continue;
        lastLine = message->line;
        lastMarker = marker;
        Mark& mark = m_marks[{target.path, message->line, marker}];
        if (mark.editor != target.editor)
            mark = {target.editor, target.editor->markerAdd(message->line - 1, marker)};
    }
}

bool MessageNavigation::isOpen(SourceEditor* editor) const {
    const std::vector<OpenDocuments::Document> documents = m_documents->documents();
    return std::any_of(documents.begin(), documents.end(),
                       [&](const auto& doc) { return doc.editor == editor; });
}

SourceEditor* MessageNavigation::openEditorOf(const QString& canonicalPath) {
    // The active tab first, when the same file is open twice.
    const std::vector<OpenDocuments::Document> documents = m_documents->documents();
    SourceEditor* active = m_documents->activeEditor();
    const auto activeDoc = std::find_if(documents.begin(), documents.end(),
                                        [&](const auto& doc) { return doc.editor == active; });
    if (activeDoc != documents.end() && CanonicalPath(activeDoc->fileName) == canonicalPath)
        return active;
    for (const OpenDocuments::Document& doc : documents)
        if (CanonicalPath(doc.fileName) == canonicalPath)
            return doc.editor;
    return nullptr;
}

bool MessageNavigation::goToMessage(const QTextBlock& block) {
    // A hint quotes the source, which may read like a message: it leads nowhere.
    if (NasmOutputMemo::IsHintLine(block))
        return false;
    const QString text = block.text();
    const std::optional<NasmMessage> message = ParseNasmMessage(text);
    if (!message || message->line <= 0)
        return false;
    const QString path = ResolveMessageFile(message->file, m_sourceFolder);
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    const QString canonical = file.canonicalFilePath();
    // A marker still in its document has followed the user's edits since the run.
    const Mark mark = m_marks.value({canonical, message->line, MarkerOf(message->kind)});
    if (mark.editor && isOpen(mark.editor)) {
        const int line = mark.editor->markerLine(mark.handle);
        if (line >= 0) {
            showLine(mark.editor, line);
            return true;
        }
    }
    SourceEditor* editor = openEditorOf(canonical);
    if (!editor) {
        editor = m_documents->openFile(QDir::toNativeSeparators(path));
        markDocuments(editor);
    }
    showLine(editor, message->line - 1);
    return true;
}

void MessageNavigation::showLine(SourceEditor* editor, int line) {
    m_documents->activate(editor);
    // NASM read the file on disk; the document may have fewer lines by now.
    line = std::clamp(line, 0, std::max(editor->lines() - 1, 0));
    editor->setCursorPosition(line, 0); // scrolls the line into view
    editor->setFocus();
}

bool MessageNavigation::eventFilter(QObject* watched, QEvent* event) {
    QPlainTextEdit* memo = m_memo;
    if (watched == memo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        const QPoint at = click->position().toPoint();
        const QTextCursor cursor = memo->cursorForPosition(at);
        const QRect line = memo->cursorRect(cursor);
        // Below the last line the nearest line is not the one clicked.
        if (click->button() != Qt::LeftButton || at.y() < line.top() || at.y() > line.bottom())
            return false;
        bool went = false;
        RunCommand(memo->window(), QStringLiteral("转到消息所指的行"),
                   [&] { went = goToMessage(cursor.block()); });
        // Anywhere else a double click selects a word as usual.
        return went;
    }
    if (watched == memo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // On a message line Enter jumps and never breaks NASM's line in two, even when it names
        // no place to go; on any other line it edits the memo as before.
        const QTextBlock block = memo->textCursor().block();
        const QString text = block.text();
        if (NasmOutputMemo::IsHintLine(block) || !ParseNasmMessage(text))
            return false;
        RunCommand(memo->window(), QStringLiteral("转到消息所指的行"), [&] { goToMessage(block); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}
