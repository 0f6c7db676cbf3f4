/*
 * Builds two menus of encodings from one table, one to reload the active document in another
 * encoding and one to convert it, and keeps their check marks in step with that document. A picked
 * entry passes its table name through RunCommand to the handler its menu was filled with.
 * Reloading hands the name to reloadDocument, while converting changes only the document's
 * encoding fields and leaves its text alone. The menus must be built before checkActiveEncoding
 * runs, as it uses both pointers unchecked.
 */
#include "mainwindow/Unit1.h"

#include "documents/DocumentList.h"
#include "platform/ErrorReport.h"
#include "platform/files/encodings/Encodings.h"

#include <QActionGroup>
#include <QMenu>

#include <string_view>

namespace {

// utf8 and every encoding of the conversions, by region as users look for them; the entries of
// a region follow one another.
constexpr struct {
    const char* region;
    // Serves as caption, action data and handler argument alike, so it must be spelled as MenuName
    // returns it, or its entry is never checked.
    const char* encoding;
} EncodingMenu[] = {
    {"Unicode", "utf8"},      {"Unicode", "utf8bom"}, {"Unicode", "ucs2le"},
    {"Unicode", "ucs2be"},    {"中文", "cp936"},      {"中文", "cp950"},
    {"日文", "cp932"},        {"韩文", "cp949"},      {"西欧", "cp1252"},
    {"西欧", "iso88591"},     {"西欧", "iso885915"},  {"西欧", "cp850"},
    {"西欧", "cp437"},        {"西欧", "macintosh"},  {"中欧", "cp1250"},
    {"中欧", "iso88592"},     {"中欧", "cp852"},      {"西里尔文", "cp1251"},
    {"西里尔文", "cp866"},    {"西里尔文", "koi8"},   {"希腊文", "cp1253"},
    {"土耳其文", "cp1254"},   {"希伯来文", "cp1255"}, {"阿拉伯文", "cp1256"},
    {"波罗的海文", "cp1257"}, {"越南文", "cp1258"},   {"泰文", "cp874"},
};

bool IsUTF16(std::string_view encoding) {
    const EncodingKind kind = KindOfEncoding(encoding);
    return kind == EncodingKind::UTF16LE || kind == EncodingKind::UTF16BE;
}

// The name as the menus show it; names the conversions do not know are read and written as UTF-8.
std::string MenuName(const std::string& encoding) {
    return IsUTF8Encoding(encoding) ? "utf8" : NormalizeEncodingName(encoding);
}

} // namespace

void TForm1::buildEncodingMenus() {
    // doing: what an error report says the command was doing.
    const auto fill = [this](QMenu* menu, const char* prefix, const QString& doing,
                             void (TForm1::*handler)(const std::string&)) {
        // One group spans all the region submenus, so a single entry is checked in the whole menu.
        auto* group = new QActionGroup(menu);
        QMenu* sub = nullptr;
        for (const auto& entry : EncodingMenu) {
            const QString region = QString::fromUtf8(entry.region);
            // Only the latest submenu is compared: cp936 opens 中文 and cp950 joins it, but a region
            // split up in the table would get two submenus.
            if (!sub || sub->title() != region)
                sub = menu->addMenu(region);
            const std::string encoding(entry.encoding);
            QAction* action = sub->addAction(QString::fromLatin1(entry.encoding));
            action->setObjectName(QString::fromLatin1(prefix) + action->text());
            action->setCheckable(true);
            action->setData(action->text());
            group->addAction(action);
            // Captured by value, since the action outlives this loop and the call to fill.
            connect(action, &QAction::triggered, this, [this, handler, encoding, doing] {
                RunCommand(this, doing, [this, handler, &encoding] { (this->*handler)(encoding); });
            });
        }
    };
    ReloadEncodingMenu = PopupMenu1->addMenu(QStringLiteral("以其他编码重新加载"));
    ReloadEncodingMenu->setObjectName(QStringLiteral("ReloadEncodingMenu"));
    fill(ReloadEncodingMenu, "Reload_", ReloadEncodingMenu->title(), &TForm1::ReloadEncodingClick);
    ConvertEncodingMenu = PopupMenu1->addMenu(QStringLiteral("转换编码"));
    ConvertEncodingMenu->setObjectName(QStringLiteral("ConvertEncodingMenu"));
    fill(ConvertEncodingMenu, "Convert_", ConvertEncodingMenu->title(),
         &TForm1::ConvertEncodingClick);
}

void TForm1::checkActiveEncoding() {
    const TDocWin* doc = ActiveDoc();
    // Without a document the name is empty, which matches no entry, so every check mark goes.
    const std::string current = doc ? MenuName(doc->Encoding) : std::string();
    for (QMenu* menu : {ReloadEncodingMenu, ConvertEncodingMenu}) {
        menu->setEnabled(doc != nullptr);
        // The search goes down into the region submenus, whose own title actions are not checkable
        // and are passed over. setChecked does not emit triggered, so no handler runs from here.
        for (QAction* action : menu->findChildren<QAction*>())
            if (action->isCheckable())
                action->setChecked(action->data().toString().toStdString() == current);
    }
}

void TForm1::ReloadEncodingClick(const std::string& encoding) {
    if (TDocWin* doc = ActiveDoc())
        reloadDocument(*doc, encoding);
}

void TForm1::ConvertEncodingClick(const std::string& encoding) {
    TDocWin* doc = ActiveDoc();
    if (!doc || MenuName(doc->Encoding) == encoding)
        return;
    // A UTF-16 file without a mark would not be recognised when it is opened again.
    doc->ByteOrderMark = IsUTF16(encoding);
    doc->Encoding = encoding;
    // The text is untouched, so the editor itself sees no change to save.
    Tabs->setUnsavedOutsideText(*doc, true);
    ShowStatus();
}
