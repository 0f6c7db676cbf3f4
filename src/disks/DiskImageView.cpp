/*
 * Shows a built disk image as a table of placed programs above a viewer for one sector. The sector
 * spin box drives the view: a click on a row sets its value, and its change signal calls
 * showSector, which looks up the owner and reads the bytes through the stored image name.
 * showImage replaces that name and the placements together and then goes back to sector 0.
 */
#include "disks/DiskImageView.h"

#include "disks/SectorDump.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

DiskImageView::DiskImageView(QWidget* parent)
    : QWidget(parent), Programs(new QTableWidget(0, 3, this)), Sector(new QSpinBox(this)),
      Owner(new QLabel(this)), Bytes(new QPlainTextEdit(this)) {
    Programs->setHorizontalHeaderLabels(
        {QStringLiteral("程序"), QStringLiteral("扇区"), QStringLiteral("字节")});
    Programs->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Programs->verticalHeader()->hide();
    // The cells are only a printout of m_placements; an edit would change nothing behind them.
    Programs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Programs->setSelectionBehavior(QAbstractItemView::SelectRows);
    Bytes->setReadOnly(true);
    Bytes->setLineWrapMode(QPlainTextEdit::NoWrap);
    Bytes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* pick = new QFormLayout;
    pick->addRow(QStringLiteral("扇区号（LBA）(&L)："), Sector);
    pick->addRow(QStringLiteral("占用者："), Owner);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Programs, 1);
    layout->addLayout(pick);
    layout->addWidget(Bytes, 3);
    connect(Sector, &QSpinBox::valueChanged, this, [this](int lba) { showSector(lba); });
    connect(Programs, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Row numbers index m_placements directly, which holds as long as the table is filled in
        // list order and not sorted.
        if (row >= 0 && row < m_placements.size())
            Sector->setValue(int(m_placements[row].first));
    });
}

void DiskImageView::showImage(const QString& imageFile, qint64 sectors,
                              const QList<Placement>& placements) {
    // Both members are set before the spin box is touched, because its signals run showSector,
    // which reads them.
    m_image = imageFile;
    m_placements = placements;
    Programs->setRowCount(0);
    for (const Placement& placement : placements) {
        const int row = Programs->rowCount();
        Programs->insertRow(row);
        Programs->setItem(row, 0, new QTableWidgetItem(placement.written));
        Programs->setItem(
            row, 1,
            new QTableWidgetItem(
                placement.count == 1
                    ? QString::number(placement.first)
                    : QStringLiteral("%1–%2").arg(placement.first).arg(placement.last())));
        Programs->setItem(row, 2, new QTableWidgetItem(QString::number(placement.bytes)));
    }
    // The highest LBA is one below the count, 2879 for 2880 sectors. Narrowing the range can
    // already move the value and show a sector of the new image.
    Sector->setRange(0, int(std::min<qint64>(sectors - 1, std::numeric_limits<int>::max())));
    // setValue sends no signal when the value stays the same, so a box already at 0 would go on
    // showing the previous image's bytes.
    if (Sector->value() == 0)
        showSector(0);
    else
        Sector->setValue(0);
}

void DiskImageView::showSector(qint64 lba) {
    const QString owner = SectorOwner(m_placements, lba);
    Owner->setText(owner.isEmpty() ? QStringLiteral("（没有程序）") : owner);
    const QByteArray sector = ReadSector(m_image, lba);
    // An empty array stands for a sector that could not be read and gets a message instead of a
    // dump.
    Bytes->setPlainText(sector.isEmpty()
                            ? QStringLiteral("读不到映像的这个扇区：映像随下一次运行删除。")
                            : SectorDump(sector));
}
