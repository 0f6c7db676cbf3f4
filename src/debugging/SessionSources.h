#pragma once

#include "debugging/EditedLines.h"

#include <QObject>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class SourceEditor;

// The documents of a debugging session as NASM read them, and where their lines are now: a
// line edited since belongs to no line of the session's listing, and the listing's lines move
// with the lines inserted and deleted above them. A document with unsaved changes when it is
// first followed was not what NASM read: none of its lines belongs to the listing.
class SessionSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void clear();
    // From now on, the editor's text is taken as the one assembled.
    void follow(SourceEditor* editor);
    bool follows(SourceEditor* editor) const { return m_sources.contains(editor); }

    // The editor's 0-based line now that holds the listing's 1-based line, unchanged.
    std::optional<int> editorLineOf(SourceEditor* editor, int listingLine) const;
    // The listing's 1-based line that the editor's 0-based line still is.
    std::optional<int> listingLineOf(SourceEditor* editor, int editorLine) const;
    // A followed document is no longer as it was assembled.
    bool stale() const;
    // The followed documents that are not.
    std::vector<SourceEditor*> changed() const;

signals:
    // A followed document's text has changed; stale() says whether they are still as assembled.
    void edited();

private:
    struct Source {
        std::string assembled; // empty when not known
        bool known = true;
        // Found when asked, forgotten at each change.
        mutable std::optional<bool> differs;
        mutable std::optional<EditedLines> lines;
    };
    const EditedLines* linesOf(SourceEditor* editor) const;
    bool differs(const std::pair<SourceEditor* const, Source>& followed) const;

    std::unordered_map<SourceEditor*, Source> m_sources;
};
