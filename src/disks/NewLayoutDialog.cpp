/*
 * Lets the user edit a disk layout in a table and saves it once the layout parser accepts it. The
 * constructor fills the table from DraftRows, and an edit of a place or source cell recomputes the
 * preview column through m_binaryOf. On accept, draft() gathers the widgets' values, LayoutText
 * turns them into text, and that text is parsed before it is saved. A refusal at any step leaves
 * the dialog open with the reason in Problem.
 */
#include "disks/NewLayoutDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The values are the table's column indexes, so their order must match the header labels and the
// column count given in the constructor.
enum RowColumn { PlaceColumn, SourceColumn, PreviewColumn };

// A cell that never got an item has a null one and reads as empty, like a blank cell.
QString CellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

} // namespace

TFDiskLayout::TFDiskLayout(const QStringList& sources, const QString& folder, BinaryOf binaryOf,
                           QWidget* parent)
    : QDialog(parent), Kind(new QComboBox(this)), Size(new QSpinBox(this)),
      Rows(new QTableWidget(0, 3, this)), FileName(new QLineEdit(this)), Image(new QLineEdit(this)),
      Problem(new QLabel(this)), m_folder(folder), m_binaryOf(std::move(binaryOf)) {
    setObjectName(QStringLiteral("FDiskLayout"));
    setWindowTitle(QStringLiteral("新建磁盘布局"));
    // The order matters: draft() and the handler that enables Size both take index 0 for the hard
    // disk.
    Kind->addItems({QStringLiteral("硬盘"), QStringLiteral("软盘（1.44 MB）")});
    Size->setRange(1, int(MaxHardDiskBytes >> 20));
    Size->setValue(10);
    Size->setSuffix(QStringLiteral(" MB"));
    Rows->setHorizontalHeaderLabels(
        {QStringLiteral("扇区或文件名"), QStringLiteral("源文件"), QStringLiteral("占用的扇区")});
    Rows->horizontalHeader()->setSectionResizeMode(SourceColumn, QHeaderView::Stretch);
    Rows->horizontalHeader()->setSectionResizeMode(PreviewColumn, QHeaderView::ResizeToContents);
    Rows->verticalHeader()->hide();
    Image->setPlaceholderText(QStringLiteral("可选：例如 c08.img 或 c08.vhd"));
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("color: #b00000"));

    auto* add = new QPushButton(QStringLiteral("添加行(&A)"), this);
    auto* remove = new QPushButton(QStringLiteral("删除行(&D)"), this);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("磁盘种类(&K)："), Kind);
    form->addRow(QStringLiteral("硬盘大小(&S)："), Size);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Rows);
    layout->addLayout(rowButtons);
    auto* files = new QFormLayout;
    files->addRow(QStringLiteral("映像文件(&I)："), Image);
    files->addRow(QStringLiteral("布局文件(&F)："), FileName);
    layout->addLayout(files);
    layout->addWidget(Problem);
    layout->addWidget(buttons);

    // The parameter binaryOf was moved from in the initializer list, so the member has to be used
    // here.
    const QList<LayoutDraftRow> rows = DraftRows(sources, folder, m_binaryOf);
    for (const LayoutDraftRow& row : rows)
        addRow(row);
    // Named after the program at sector 0, as the disk is.
    FileName->setText(rows.isEmpty() ? QStringLiteral("disk.disk")
                                     : QFileInfo(rows.constFirst().source).completeBaseName() +
                                           QStringLiteral(".disk"));
    // addRow keeps the table's signals blocked, so the rows just added get their previews from
    // this call.
    updatePreview();

    connect(Kind, &QComboBox::currentIndexChanged, this,
            [this](int index) { Size->setEnabled(index == 0); });
    connect(Rows, &QTableWidget::cellChanged, this, [this](int, int column) {
        if (column != PreviewColumn)
            updatePreview();
    });
    connect(add, &QPushButton::clicked, this, [this] { addRow({}); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no cell is current, and then nothing is removed.
        if (Rows->currentRow() >= 0)
            Rows->removeRow(Rows->currentRow());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &TFDiskLayout::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFDiskLayout::reject);
    resize(620, 420);
}

void TFDiskLayout::addRow(const LayoutDraftRow& row) {
    // setItem emits cellChanged, which would run updatePreview while the new row still lacks its
    // preview item, and that item is used there without a null test.
    const QSignalBlocker quiet(Rows);
    const int index = Rows->rowCount();
    Rows->insertRow(index);
    Rows->setItem(index, PlaceColumn, new QTableWidgetItem(row.place));
    Rows->setItem(index, SourceColumn, new QTableWidgetItem(row.source));
    auto* preview = new QTableWidgetItem;
    // Enabled alone leaves out the editable and selectable flags, so the user cannot type over a
    // computed preview.
    preview->setFlags(Qt::ItemIsEnabled);
    Rows->setItem(index, PreviewColumn, preview);
}

void TFDiskLayout::updatePreview() {
    const QSignalBlocker quiet(Rows);
    for (int row = 0; row < Rows->rowCount(); ++row) {
        bool sector = false;
        // An empty or non-numeric place leaves sector false, and the row is then labelled as a
        // file.
        const qint64 first = CellText(Rows, row, PlaceColumn).toLongLong(&sector);
        const QString source = CellText(Rows, row, SourceColumn);
        QString preview;
        // A sector row without a source keeps an empty preview. Otherwise the source is resolved
        // against m_folder before the lookup, because rows hold relative names for sources inside
        // it; an absolute name passes through unchanged.
        if (!sector)
            preview = QStringLiteral("文件");
        else if (!source.isEmpty())
            preview = SectorPreview(
                first, m_binaryOf(QDir::cleanPath(QDir(m_folder).absoluteFilePath(source))).bytes);
        Rows->item(row, PreviewColumn)->setText(preview);
    }
}

LayoutDraft TFDiskLayout::draft() const {
    LayoutDraft draft;
    draft.kind = Kind->currentIndex() == 0 ? DiskKind::Hard : DiskKind::Floppy;
    draft.megabytes = Size->value();
    // Rows blank in both columns are dropped. A row with just one of them filled is kept, so that
    // the parser sees it.
    for (int row = 0; row < Rows->rowCount(); ++row)
        if (!CellText(Rows, row, SourceColumn).isEmpty() ||
            !CellText(Rows, row, PlaceColumn).isEmpty())
            draft.rows.append(
                {CellText(Rows, row, PlaceColumn), CellText(Rows, row, SourceColumn)});
    draft.image = Image->text();
    return draft;
}

void TFDiskLayout::accept() {
    QString name = FileName->text().trimmed();
    if (name.isEmpty())
        return Problem->setText(QStringLiteral("请填写布局文件名。"));
    // "c08" becomes "c08.disk", while a name with a suffix of its own is left alone.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".disk");
    const QString file = QDir::cleanPath(QDir(m_folder).absoluteFilePath(name));
    // Tested here because QSaveFile would replace an existing file without asking.
    if (QFileInfo::exists(file))
        return Problem->setText(QStringLiteral("文件已存在：%1。请换一个名字。").arg(file));
    const QString text = LayoutText(draft());
    // Checked as 运行 will read it: a layout that cannot run is not written. Its rows follow
    // the heading and the disk's line.
    constexpr int FirstRowLine = 3;
    try {
        ParseDiskLayout(file, text);
    } catch (const LayoutError& error) {
        const int row = error.line() - FirstRowLine;
        return Problem->setText(
            row >= 0 && row < draft().rows.size()
                ? QStringLiteral("第 %1 行：%2").arg(row + 1).arg(error.reason())
                : error.reason());
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves no partial layout behind.
    QSaveFile out(file);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return Problem->setText(
            QStringLiteral("无法写入磁盘布局“%1”：%2").arg(file, out.errorString()));
    // Set before QDialog::accept, which emits accepted, so that a handler of that signal can
    // already read layoutFile().
    m_written = file;
    QDialog::accept();
}
