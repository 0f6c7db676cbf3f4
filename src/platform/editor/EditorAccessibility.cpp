/*
 * Gives each SourceEditor a plain accessible object while accessibility is inactive and chooses
 * which Scintilla events it receives. The factory creates these objects, which list themselves in
 * one shared set. On activation the observer deletes those listed and resets the event mask of
 * existing editors.
 */
#include "platform/editor/EditorAccessibility.h"

#include "platform/editor/SourceEditor.h"

#include <QAccessibleWidget>
#include <QApplication>

#include <unordered_set>

namespace {

std::unordered_set<QAccessibleInterface*>& PlainInterfaces() {
    static std::unordered_set<QAccessibleInterface*> interfaces;
    return interfaces;
}

class PlainEditorAccessible : public QAccessibleWidget {
public:
    explicit PlainEditorAccessible(QWidget* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {
        PlainInterfaces().insert(this);
    }
    ~PlainEditorAccessible() override { PlainInterfaces().erase(this); }
};

QAccessibleInterface* PlainEditorFactory(const QString& className, QObject* object) {
    // Null passes the query on, so Qt can try other factories and the base class names.
    if (className != QLatin1String("SourceEditor") || QAccessible::isActive() ||
        !object->isWidgetType())
        return nullptr;
    return new PlainEditorAccessible(static_cast<QWidget*>(object));
}

class Activation : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (!active)
            return;
        // Dropped from Qt's cache, the next query makes QScintilla's own object.
        const std::unordered_set<QAccessibleInterface*> plain = PlainInterfaces();
        // Each deletion erases its entry from the shared set, so the loop walks a copy to keep its
        // iterator valid.
        for (QAccessibleInterface* interface : plain)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* editor = qobject_cast<SourceEditor*>(widget))
                editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                                      EditorModificationEvents());
    }
};

} // namespace

void InstallEditorAccessibility() {
    // Every editor's constructor calls this; the static initialiser registers the factory and
    // observer just once.
    static const bool installed = [] {
        QAccessible::installFactory(PlainEditorFactory);
        static Activation activation;
        QAccessible::installActivationObserver(&activation);
        return true;
    }();
    (void)installed;
}

long EditorModificationEvents() {
    if (QAccessible::isActive())
        return QsciScintillaBase::SC_MODEVENTMASKALL;
    // SourceEditor queues its own textChanged from the two BEFORE events, but only while
    // SC_MOD_INSERTTEXT is absent from this mask.
    return QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE |
           QsciScintillaBase::SC_MOD_CHANGEMARKER | QsciScintillaBase::SC_MOD_CHANGEFOLD |
           QsciScintillaBase::SC_MOD_CHANGEINDICATOR | QsciScintillaBase::SC_MOD_CHANGELINESTATE |
           QsciScintillaBase::SC_MOD_CHANGEMARGIN | QsciScintillaBase::SC_MOD_CHANGEANNOTATION |
           QsciScintillaBase::SC_MOD_CONTAINER | QsciScintillaBase::SC_MOD_LEXERSTATE;
}
