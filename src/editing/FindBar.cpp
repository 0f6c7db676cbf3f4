/*
 * Holds the search fields and options and turns them into a SearchQuery for the functions of
 * TextSearch. Buttons and Enter only emit request signals; the searching happens when the owner
 * calls find, replace or replaceAll with an editor. Their results pass back through note and
 * markNotFound, which choose the status text and colour the find field. Any change to the text or
 * an option clears that colour and emits queryChanged. The bar starts hidden, appears through
 * open, and emits closed after it hides itself.
 */
#include "editing/FindBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QPushButton* AddButton(QWidget* bar, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, bar);
    button->setObjectName(QString::fromLatin1(name));
    // The focus stays in the fields, where Enter and Escape work.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Unlike the buttons, the options keep their normal focus policy and can be reached with Tab.
QCheckBox* AddOption(QWidget* bar, const char* name, const QString& caption) {
    auto* option = new QCheckBox(caption, bar);
    option->setObjectName(QString::fromLatin1(name));
    return option;
}

} // namespace

// Every widget has the bar as its parent, which deletes it. Those used after construction are kept
// as members; the others are only laid out and connected here.
FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FindBar1"));
    m_findText = new QLineEdit(this);
    m_findText->setObjectName(QStringLiteral("FindText"));
    m_replaceText = new QLineEdit(this);
    m_replaceText->setObjectName(QStringLiteral("ReplaceText"));
    m_matchCase = AddOption(this, "MatchCase", QStringLiteral("区分大小写(&C)"));
    m_wholeWord = AddOption(this, "WholeWord", QStringLiteral("全字匹配(&W)"));
    m_regularExpression = AddOption(this, "RegularExpression", QStringLiteral("正则表达式(&R)"));
    QPushButton* next = AddButton(this, "FindNextButton", QStringLiteral("查找下一个"));
    QPushButton* previous = AddButton(this, "FindPreviousButton", QStringLiteral("查找上一个"));
    m_replaceButton = AddButton(this, "ReplaceButton", QStringLiteral("替换"));
    m_replaceAllButton = AddButton(this, "ReplaceAllButton", QStringLiteral("全部替换"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("CloseFindBar"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭 (Esc)"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);

    auto* findLabel = new QLabel(QStringLiteral("查找："), this);
    findLabel->setBuddy(m_findText);
    m_replaceLabel = new QLabel(QStringLiteral("替换为："), this);
    m_replaceLabel->setBuddy(m_replaceText);

    auto* options = new QHBoxLayout;
    options->addWidget(m_matchCase);
    options->addWidget(m_wholeWord);
    options->addWidget(m_regularExpression);
    options->addStretch();
    options->addWidget(close);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setVerticalSpacing(3);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_findText, 0, 1);
    grid->addWidget(next, 0, 2);
    grid->addWidget(previous, 0, 3);
    grid->addLayout(options, 0, 4);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replaceText, 1, 1);
    grid->addWidget(m_replaceButton, 1, 2);
    grid->addWidget(m_replaceAllButton, 1, 3);
    // The find field's column and the options' column share the spare width equally.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);

    connect(next, &QPushButton::clicked, this, &FindBar::findNextRequested);
    connect(previous, &QPushButton::clicked, this, &FindBar::findPreviousRequested);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindBar::replaceRequested);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindBar::replaceAllRequested);
    connect(close, &QToolButton::clicked, this, [this] {
        // Hiding comes first, so that a receiver of closed already finds the bar hidden.
        hide();
        emit closed();
    });
    // A mark belongs to the query that failed, so it goes as soon as the query differs.
    const auto changed = [this] {
        markNotFound(false);
        emit queryChanged();
    };
    connect(m_findText, &QLineEdit::textChanged, this, changed);
    for (QCheckBox* option : {m_matchCase, m_wholeWord, m_regularExpression})
        connect(option, &QCheckBox::toggled, this, changed);
    // The filter sees Enter before the line edits do; eventFilter turns it into a request.
    m_findText->installEventFilter(this);
    m_replaceText->installEventFilter(this);
    hide();
}

void FindBar::open(bool withReplace, const QString& seed) {
    // The row has no container of its own, so its four widgets are switched one by one.
    const QList<QWidget*> replaceRow{m_replaceLabel, m_replaceText, m_replaceButton,
                                     m_replaceAllButton};
    for (QWidget* part : replaceRow)
        part->setVisible(withReplace);
    show();
    // The seed goes in before selectAll, so that typing replaces it. A text that differs from the
    // old one emits queryChanged through textChanged.
    if (!seed.isEmpty())
        m_findText->setText(seed);
    m_findText->setFocus(Qt::ShortcutFocusReason);
    m_findText->selectAll();
}

SearchQuery FindBar::query() const {
    SearchQuery query;
    query.text = m_findText->text();
    query.matchCase = m_matchCase->isChecked();
    query.wholeWord = m_wholeWord->isChecked();
    query.regularExpression = m_regularExpression->isChecked();
    return query;
}

bool FindBar::hasQuery() const {
    return !m_findText->text().isEmpty();
}

QString FindBar::find(QsciScintilla& editor, Direction direction) {
    return note(FindNext(editor, query(), direction), direction);
}

// ReplaceNext replaces the selection if it is a match and then looks for the next one, so two
// things may need reporting. One replacement followed by a wrap gives both notes, joined by "；".
// If no further match exists, the field is marked even though a replacement was made.
QString FindBar::replace(QsciScintilla& editor) {
    const SearchResult result = ReplaceNext(editor, query(), m_replaceText->text());
    const QString found = note(result, Direction::Forward);
    if (result.replaced == 0)
        return found;
    const QString replaced = QStringLiteral("已替换 1 处");
    return found.isEmpty() ? replaced : replaced + QStringLiteral("；") + found;
}

QString FindBar::replaceAll(QsciScintilla& editor) {
    const SearchResult result = ReplaceAll(editor, query(), m_replaceText->text());
    // A bad pattern needs the error text from note; otherwise the count itself is the message, and
    // zero marks the field.
    if (result.status == SearchResult::InvalidPattern)
        return note(result, Direction::Forward);
    markNotFound(result.replaced == 0);
    return QStringLiteral("已替换 %1 处").arg(result.replaced);
}

// Sets or clears the mark for every status, so a successful search also removes an earlier mark.
// The direction only picks the wording for a wrap; a plain hit or miss gives an empty note.
QString FindBar::note(const SearchResult& result, Direction direction) {
    markNotFound(result.status == SearchResult::NotFound ||
                 result.status == SearchResult::InvalidPattern);
    switch (result.status) {
    case SearchResult::FoundAfterWrap:
        return direction == Direction::Forward ? QStringLiteral("已查找到文档末尾，从开头继续")
                                               : QStringLiteral("已查找到文档开头，从末尾继续");
    case SearchResult::InvalidPattern:
        return QStringLiteral("正则表达式无效：") + result.error;
    case SearchResult::Found:
    case SearchResult::NotFound:
        break;
    }
    return {};
}

void FindBar::markNotFound(bool notFound) {
    // Skips rebuilding the palette when nothing changes, as on most keys typed into the field.
    if (notFound == m_notFound)
        return;
    m_notFound = notFound;
    QPalette palette = m_findText->palette();
    // The normal colour comes from the bar's palette, because the field's own palette still holds
    // the red tint while it is marked.
    palette.setColor(QPalette::Base,
                     notFound ? QColor(255, 200, 200) : QWidget::palette().color(QPalette::Base));
    m_findText->setPalette(palette);
}

// Watches both fields. Enter in the replace field asks for a replacement whatever the modifiers;
// in the find field Shift turns the search backwards.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_replaceText)
                emit replaceRequested();
            else if (key->modifiers() & Qt::ShiftModifier)
                emit findPreviousRequested();
            else
                emit findNextRequested();
            // Consumes the key, so the line edit does not handle Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::showEvent(QShowEvent* event) {
    // The clear button's icon is looked up in the icon theme, which costs the window's start-up
    // more than the rest of the bar; the bar is hidden until the user first asks for it.
    m_findText->setClearButtonEnabled(true);
    QWidget::showEvent(event);
}

// Escape pressed in a field arrives here because the line edit leaves it unhandled. With a
// modifier held it goes on to the base class.
void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        emit closed();
        return;
    }
    QWidget::keyPressEvent(event);
}
