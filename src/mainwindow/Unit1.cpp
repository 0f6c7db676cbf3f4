#include "mainwindow/Unit1.h"

#include "disks/SourceTemplates.h"

#include "assembling/CompilerGroup.h"
#include "assembling/MessageNavigation.h"
#include "assembling/NasmHints.h"
#include "debugging/DebugPerspective.h"
#include "documents/DocumentList.h"
#include "documents/FileDialogs.h"
#include "documents/RecoverySession.h"
#include "documents/RecoveryWriter.h"
#include "editing/FindBar.h"
#include "editing/ModifiedIcon.h"
#include "mainwindow/Captions.h"
#include "mainwindow/DockSizes.h"
#include "mainwindow/ProgramOutput.h"
#include "platform/DesignedPixels.h"
#include "platform/ErrorReport.h"
#include "platform/WindowFit.h"
#include "platform/editor/SourceEditor.h"
#include "platform/editor/syntax/SyntaxDefinition.h"
#include "reference/ReferenceBook.h"
#include "running/RunPerspective.h"
#include "settings/Config.h"
#include "settings/FontChoice.h"
#include "settings/RecentFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>

TForm1::TForm1(QWidget* parent, const QStringList& syntaxFiles, const QStringList& hintFiles)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(AppTitle);
    placeOnScreen();
    buildMenus();
    buildLayout();
    Tabs = new DocumentList(*PageControl1, this);
    followDocuments();
    connect(Tabs, &DocumentList::modified, this, [this](TDocWin* doc) {
        RunCommand(this, QStringLiteral("更新修改标记"),
                   [this, doc] { EditorModificationChanged(doc->Editor); });
    });
    connect(Tabs, &DocumentList::renamed, this, [this](TDocWin* doc) {
        ShowStatus();
        // The 断点 dock names its breakpoints by the new name.
        Debugging->followMargins(doc->Editor);
    });
    Navigation = new MessageNavigation(Memo1, Tabs, this);
    Running = new RunPerspective(*this, this);
    Debugging = new DebugPerspective(*this, *Tabs, *Running, this);
    Docks = new DockSizes(*this);
    Running->setDocksMade([this] { placeRunDocks(); });
    Debugging->setDocksMade([this] { placeRunDocks(); });
    StatusBar1->addPermanentWidget(Debugging->modePanel());
    connect(Running, &RunPerspective::stateChanged, this, [this] { showDebugState(); });
    connect(Debugging, &DebugPerspective::stateChanged, this, [this] { showDebugState(); });
    connect(RunShowCode, &QAction::toggled, Debugging, &DebugPerspective::setShowCode);
    CompilerProcesses = std::make_unique<CompilerGroup>();
    // The editors and the output panel take text drops themselves; files dropped on them must
    // reach this window first.
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    // 结束程序 in an error report closes as the close box does, asking about unsaved work.
    SetProgramEnd([this] { close(); });
    FormCreate(syntaxFiles, hintFiles);
}

void TForm1::placeOnScreen() {
    // As laid out the window is wider and taller than a 1280×800 screen: there it takes what
    // the screen leaves. The frame is the platform's where it knows it before the window is
    // shown; a window manager's is guessed from the style.
    QRect place(Designed(293), Designed(163), Designed(1473), Designed(798));
    create();
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QMargins(border, titleBar + border, border, border);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        place = FitWindow(place, screen->availableGeometry(), frame);
    move(place.topLeft());
    resize(place.size());
}

// Made on first use and then kept, so the folder the user left it in is still there next time. The
// window owns it; callers must not delete it.
QFileDialog* TForm1::openDialog() {
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        FitColumnsToContent(OpenDialog1);
    }
    return OpenDialog1;
}

// Kept like the open dialog, but AnyFile also accepts a name that does not exist yet. saveAs
// selects the proposed name anew at each use.
QFileDialog* TForm1::saveDialog() {
    if (!SaveDialog1) {
        SaveDialog1 = new QFileDialog(this);
        SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
        SaveDialog1->setFileMode(QFileDialog::AnyFile);
        SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        OfferAssemblySources(SaveDialog1);
        FitColumnsToContent(SaveDialog1);
    }
    return SaveDialog1;
}

QFontDialog* TForm1::fontDialog() {
    if (!FontDialog1) {
        FontDialog1 = new QFontDialog(this);
        FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
        // Left alone, the dialog starts on the first face it lists (often some bold italic); the
        // style carried from one use to the next starts as the plain default font.
        FontDialog1->setCurrentFont(QFont());
        HideStrikeOut(FontDialog1);
    }
    return FontDialog1;
}

TForm1::~TForm1() {
    SetProgramEnd({});
    // A recovery write under way finishes before its folder is looked at.
    delete RecoveryWrites;
    // Its event filters reach into this window, and QWidget's destructor still sends the memo
    // events (hiding a shown window deactivates it) when nothing of TForm1 is left.
    delete Navigation;
    // A program still running ends without telling it: the memo's bounds go with the window.
    ProgramLines.reset();
    Running->discard();
    // The editors' lexers refer to the shared rules, so the editors go first.
    while (PageControl1->count() > 0)
        closePage(PageControl1->widget(0));
}

QAction* TForm1::addMenuItem(QMenu* menu, const char* name, const QString& caption,
                             void (TForm1::*handler)()) {
    // Without a menu the action is the window's own, reached by its keys alone.
    QAction* action = menu ? menu->addAction(caption) : new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, handler, caption] {
        // What an error report says the command was doing: the caption without its access key.
        // Worked out once the command runs: an expression compiled for each of the window's items
        // cost the start-up about half a millisecond.
        static const QRegularExpression AccessKey(QStringLiteral("\\(&.\\)"));
        QString doing = caption;
        doing.remove(AccessKey);
        doing.remove(QStringLiteral("…"));
        RunCommand(this, doing, [this, handler] { (this->*handler)(); });
    });
    return action;
}

void TForm1::buildMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    const auto addItem = [this](QMenu* menu, const char* name, const QString& caption,
                                void (TForm1::*handler)()) {
        return addMenuItem(menu, name, caption, handler);
    };

    MenuItem1 = MainMenu1->addMenu(QStringLiteral("文件(&F)"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem2 =
        addItem(MenuItem1, "MenuItem2", QStringLiteral("新建源文件(&N)"), &TForm1::MenuItem2Click);
    NewDiskLayout = addItem(MenuItem1, "NewDiskLayout", QStringLiteral("新建磁盘布局(&D)…"),
                            &TForm1::NewDiskLayoutClick);
    TemplateMenu = MenuItem1->addMenu(QStringLiteral("从模板新建(&T)"));
    TemplateMenu->setObjectName(QStringLiteral("TemplateMenu"));
    for (const SourceTemplate& source : SourceTemplates()) {
        QAction* item = TemplateMenu->addAction(source.title);
        connect(item, &QAction::triggered, this, [this, &source] {
            RunCommand(this, QStringLiteral("从模板新建"),
                       [this, &source] { newFromTemplate(source); });
        });
    }
    MenuItem3 =
        addItem(MenuItem1, "MenuItem3", QStringLiteral("打开源文件(&O)"), &TForm1::MenuItem3Click);
    MenuItem4 =
        addItem(MenuItem1, "MenuItem4", QStringLiteral("保存源文件(&S)"), &TForm1::MenuItem4Click);
    MenuItem14 =
        addItem(MenuItem1, "MenuItem14", QStringLiteral("另存为…"), &TForm1::MenuItem14Click);
    SaveAll = addItem(MenuItem1, "SaveAll", QStringLiteral("全部保存(&L)"), &TForm1::SaveAllClick);
    N2 = addItem(MenuItem1, "N2", QStringLiteral("关闭当前源文件"), &TForm1::N2Click);
    MenuItem5 =
        addItem(MenuItem1, "MenuItem5", QStringLiteral("编译源文件(&C)"), &TForm1::MenuItem5Click);
    RecentFileMenu = new QMenu(QStringLiteral("最近打开的文件(&R)"), MenuItem1);
    RecentFileMenu->setObjectName(QStringLiteral("RecentFileMenu"));
    MenuItem1->insertMenu(MenuItem4, RecentFileMenu);
    connect(RecentFileMenu, &QMenu::aboutToShow, this, [this] { fillRecentFileMenu(); });
    N1 = MenuItem1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MenuItem6 =
        addItem(MenuItem1, "MenuItem6", QStringLiteral("退出(&X)"), &TForm1::MenuItem6Click);

    buildEditMenus();
    buildRunMenu();

    MenuItem7 = MainMenu1->addMenu(QStringLiteral("选项(&O)"));
    MenuItem7->setObjectName(QStringLiteral("MenuItem7"));
    MenuItem8 = addItem(MenuItem7, "MenuItem8", QStringLiteral("编译器路径名设置(&S)"),
                        &TForm1::MenuItem8Click);
    OptionsEmulators = addItem(MenuItem7, "OptionsEmulators", QStringLiteral("设置模拟器路径…"),
                               &TForm1::OptionsEmulatorsClick);
    MenuItem10 =
        addItem(MenuItem7, "MenuItem10", QStringLiteral("字体(&F)"), &TForm1::MenuItem10Click);
    buildLineEndMenu();
    OptionsReferenceTips =
        addItem(MenuItem7, "OptionsReferenceTips", QStringLiteral("悬停显示指令说明"),
                &TForm1::OptionsReferenceTipsClick);
    OptionsReferenceTips->setCheckable(true);
    OptionsReferenceTips->setChecked(GetReferenceTips());

    MenuItem9 = MainMenu1->addMenu(QStringLiteral("帮助(&H)"));
    MenuItem9->setObjectName(QStringLiteral("MenuItem9"));
    HelpReference = addItem(MenuItem9, "HelpReference", QStringLiteral("指令参考(&R)"),
                            &TForm1::HelpReferenceClick);
    MenuItem9->addSeparator();
    MenuItem11 = addItem(MenuItem9, "MenuItem11", QStringLiteral("隐藏到桌面顶部"),
                         &TForm1::MenuItem11Click);
    MenuItem11->setCheckable(true);
    MHAbout =
        addItem(MenuItem9, "MHAbout", QStringLiteral("关于Vexlo...(&A)"), &TForm1::MHAboutClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuItem13 =
        addItem(PopupMenu1, "MenuItem13", QStringLiteral("关闭此页"), &TForm1::MenuItem13Click);
    MenuItem12 = addItem(PopupMenu1, "MenuItem12", QStringLiteral("刷新（重新加载内容）"),
                         &TForm1::MenuItem12Click);
    buildEncodingMenus();
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        RunCommand(this, QStringLiteral("打开页面菜单"), [this] { PopupMenu1Popup(); });
    });
    assignKeys();
}

void TForm1::buildLayout() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    PageControl1->tabBar()->installEventFilter(this);
    // The keys belong to the text: the tabs are reached with Ctrl+Tab and the mouse, and never
    // hold the focus themselves.
    PageControl1->setFocusPolicy(Qt::NoFocus);
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    PageControl1->setTabsClosable(true);
    connect(PageControl1, &QTabWidget::tabCloseRequested, this, [this](int index) {
        RunCommand(this, QStringLiteral("关闭此页"),
                   [this, index] { PageControl1TabClose(index, PageControl1->currentWidget()); });
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        RunCommand(this, QStringLiteral("切换页面"), [this] { PageControl1Change(); });
    });
    connect(PageControl1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(PageControl1->mapToGlobal(at)); });

    Memo1 = new QPlainTextEdit(central);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedHeight(Designed(113));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    layout->addWidget(PageControl1, 1);
    layout->addWidget(Memo1);
    setCentralWidget(central);
    // The output comes first when the user tabs through the window.
    setTabOrder(Memo1, PageControl1);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int widths[5] = {250, 200, 50, 50, 50};
    const Qt::Alignment alignments[5] = {Qt::AlignCenter, Qt::AlignCenter, Qt::AlignCenter,
                                         Qt::AlignLeft | Qt::AlignVCenter,
                                         Qt::AlignLeft | Qt::AlignVCenter};
    ModifiedMark = ModifiedIcon(PageControl1->tabBar()->palette().color(QPalette::WindowText));
    for (int i = 0; i < 5; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(Designed(widths[i]));
        StatusPanels[i]->setAlignment(alignments[i]);
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        StatusBar1->addWidget(StatusPanels[i]);
    }
    LineEndPanel = new QLabel(StatusBar1);
    LineEndPanel->setObjectName(QStringLiteral("LineEndPanel"));
    LineEndPanel->setAlignment(Qt::AlignCenter);
    LineEndPanel->setFrameShape(QFrame::StyledPanel);
    // Wide enough for its longest text, so that the panels beside it stay in place.
    LineEndPanel->setMinimumWidth(
        LineEndPanel->fontMetrics().horizontalAdvance(LineEndStatus(LineEnd::CRLF, true)) +
        Designed(20));
    StatusBar1->insertWidget(2, LineEndPanel);
    LongLinePanel = new QLabel(StatusBar1);
    LongLinePanel->setObjectName(QStringLiteral("LongLinePanel"));
    LongLinePanel->setFrameShape(QFrame::StyledPanel);
    StatusBar1->addWidget(LongLinePanel);
    LongLinePanel->hide();
}

FindBar* TForm1::findBar() {
    if (FindBar1)
        return FindBar1;
    FindBar1 = new FindBar(centralWidget());
    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    layout->insertWidget(layout->indexOf(Memo1), FindBar1);
    connect(FindBar1, &FindBar::findNextRequested, this, [this] {
        RunCommand(this, QStringLiteral("查找下一个"), [this] { EditFindNextClick(); });
    });
    connect(FindBar1, &FindBar::findPreviousRequested, this, [this] {
        RunCommand(this, QStringLiteral("查找上一个"), [this] { EditFindPreviousClick(); });
    });
    connect(FindBar1, &FindBar::replaceRequested, this, [this] {
        RunCommand(this, QStringLiteral("替换"), [this] { FindBarReplaceClick(); });
    });
    connect(FindBar1, &FindBar::replaceAllRequested, this, [this] {
        RunCommand(this, QStringLiteral("全部替换"), [this] { FindBarReplaceAllClick(); });
    });
    connect(FindBar1, &FindBar::closed, this,
            [this] { RunCommand(this, QStringLiteral("关闭查找栏"), [this] { FindBarClose(); }); });
    connect(FindBar1, &FindBar::queryChanged, this, [this] { showEditState(); });
    return FindBar1;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (handleFileDrop(watched, event))
        return true;
    if (watched == PageControl1->tabBar() && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // This filter sees the press twice, as the application's and as the tab bar's: the
        // second time the tab under the pointer is active already.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
            PageControl1->tabBar()->tabAt(at) != PageControl1->currentIndex())
            MiddlePressInView = PageControl1->currentWidget();
        RunCommand(this, QStringLiteral("切换页面"), [this, at] { PageControl1MouseDown(at); });
    }
    if (watched == PageControl1->tabBar() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        const int index =
            PageControl1->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        QWidget* inView =
            MiddlePressInView ? MiddlePressInView.data() : PageControl1->currentWidget();
        MiddlePressInView = nullptr;
        if (index >= 0)
            RunCommand(this, QStringLiteral("关闭此页"),
                       [this, index, inView] { PageControl1TabClose(index, inView); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Tries the files in order and stops at the first that loads. If the first of two throws and the
// second loads, the user sees nothing; the warning lists the reasons only when none loads. An
// empty list also leads to the warning, without details.
void TForm1::loadSyntax(const QStringList& syntaxFiles) {
    // Created before any attempt, so the pointer is not null even when every file fails.
    AsmHighlighter = std::make_unique<SyntaxDefinition>();
    QStringList failures;
    for (const QString& file : syntaxFiles) {
        try {
            AsmHighlighter->LoadFromFile(file);
            return;
        } catch (const std::exception& error) {
            failures << QString::fromUtf8(error.what());
        }
    }
    QMessageBox box(QMessageBox::Warning, AppTitle, QStringLiteral("加载汇编高亮语法文件失败。"),
                    QMessageBox::Ok, this);
    box.setDetailedText(failures.join(QLatin1Char('\n')));
    box.exec();
}

void TForm1::loadHints(const QStringList& hintFiles) {
    MessageHints = std::make_unique<NasmHints>();
    // A missing file is no fault (the hints are a help, the program works without them); one
    // that is there but cannot be used is, since a teacher who edits it must learn why.
    QStringList failures;
    for (const QString& file : hintFiles) {
        if (!QFileInfo::exists(file))
            continue;
        try {
            *MessageHints = NasmHints::Load(file);
            break;
        } catch (const std::exception& error) {
            failures << QString::fromUtf8(error.what());
        }
    }
    if (failures.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, AppTitle, QStringLiteral("加载 NASM 消息提示文件失败。"),
                    QMessageBox::Ok, this);
    box.setDetailedText(failures.join(QLatin1Char('\n')));
    box.exec();
}

void TForm1::FormCreate(const QStringList& syntaxFiles, const QStringList& hintFiles) {
    loadSyntax(syntaxFiles);
    Tabs->setSyntax(*AsmHighlighter);
    loadHints(hintFiles);
    NewFileCounter = 1;
    if (const std::optional<QStringList> recent = ReadRecentFiles()) {
        reopenRecentFiles(*recent);
    } else {
        RunCommand(this, QStringLiteral("新建源文件"),
                   [this] { DoLoadFile(QString(), QString()); });
        StartupPage = PageControl1->currentWidget();
    }
    ShowStatus();
    focusActiveEditor();
}

// Opens the files in list order, each in its own try, so one unreadable file does not keep the
// rest from opening.
void TForm1::reopenRecentFiles(const QStringList& names) {
    for (const QString& path : names) {
        // Files that are gone, and folders, are passed over before any loading is tried.
        if (!QFileInfo(path).isFile())
            continue;
        try {
            DoLoadFile(path, QString());
        } catch (const std::exception&) {
            // A remembered file that cannot be read any more is simply not reopened.
        }
    }
}
