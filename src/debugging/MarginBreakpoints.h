#pragma once

#include <QObject>
#include <QTimer>

class BreakpointModel;
class OpenDocuments;
class SourceEditor;

// The breakpoints of the open documents' margins told to the model as they change (set, cleared,
// enabled, moved with their lines, their document closed), and the model's asks to enable or
// delete one carried out in its margin.
class MarginBreakpoints : public QObject {
    Q_OBJECT
public:
    // Both must outlive this.
    MarginBreakpoints(OpenDocuments& documents, BreakpointModel& model, QObject* parent = nullptr);

    // The editor's margin is followed from now on; again for a document renamed.
    void follow(SourceEditor* editor);

private:
    // Once for all the changes of one turn of the event loop: an edit moves many markers.
    void schedule() { m_pending.start(); }
    void tell();
    SourceEditor* editorOf(const QObject* document) const;

    OpenDocuments& m_documents;
    BreakpointModel& m_model;
    QTimer m_pending;
};
