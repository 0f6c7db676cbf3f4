#pragma once

#include "disks/LayoutDraft.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// 文件 > 新建磁盘布局…: the disk's kind and size, a row (sector or file name, source) for each
// program, first filled from the open sources, with the sectors each binary takes, and the
// layout file's name. 确定 checks the layout as 运行 would read it, says what is wrong in the
// dialog or writes the file beside the sources.
class TFDiskLayout : public QDialog {
    Q_OBJECT
public:
    using BinaryOf = std::function<DraftBinary(const QString& source)>;
    // sources are absolute; folder is where the layout goes; binaryOf as DraftRows takes it.
    TFDiskLayout(const QStringList& sources, const QString& folder, BinaryOf binaryOf,
                 QWidget* parent = nullptr);

    // The layout file written, once accepted.
    const QString& layoutFile() const { return m_written; }
    LayoutDraft draft() const;

    QComboBox* Kind;
    QSpinBox* Size;
    QTableWidget* Rows;
    QLineEdit* FileName;
    QLineEdit* Image;
    QLabel* Problem;

    void accept() override;

private:
    void addRow(const LayoutDraftRow& row);
    void updatePreview();

    QString m_folder;
    BinaryOf m_binaryOf;
    QString m_written;
};
