#pragma once

#include "disks/DiskImage.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

// 磁盘映像: the disk a layout's run built, which program occupies which sectors, and the bytes
// of any sector by its LBA, read from the image while the run's folder holds it.
class DiskImageView : public QWidget {
    Q_OBJECT
public:
    explicit DiskImageView(QWidget* parent = nullptr);

    // The image built from the placements, of sectors sectors; the view shows sector 0, or
    // the first program's when a click picks it.
    void showImage(const QString& imageFile, qint64 sectors, const QList<Placement>& placements);
    // Shows the sector's owner and bytes.
    void showSector(qint64 lba);

    QTableWidget* Programs;
    QSpinBox* Sector;
    QLabel* Owner;
    QPlainTextEdit* Bytes;

private:
    QString m_image;
    QList<Placement> m_placements;
};
