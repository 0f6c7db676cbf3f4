/*
 * Opens the name once through RegularFile, turns each refusal into a FileOpenError with its own
 * reason, and reads through the descriptor that this opening gave.
 */
#include "platform/files/WholeFile.h"

#include "platform/files/FileError.h"
#include "platform/files/RegularFile.h"

#include <QDir>
#include <QFile>

QByteArray ReadWholeFile(const QString& fileName) {
    const QString shown = QDir::toNativeSeparators(fileName);
    RegularFile opened(QFile::encodeName(fileName));
    switch (opened.result()) {
    case RegularFile::Result::Opened:
        break;
    case RegularFile::Result::Folder:
        throw FileOpenError(QStringLiteral("无法读取文件"), shown,
                            QStringLiteral("这是一个文件夹"));
    case RegularFile::Result::NotRegular:
        throw FileOpenError(QStringLiteral("无法读取文件"), shown,
                            QStringLiteral("它不是普通文件（而是管道、设备或套接字）"));
    case RegularFile::Result::Missing:
    case RegularFile::Result::Failed:
        throw FileOpenError(QStringLiteral("无法读取文件"), shown, SystemReason(opened.error()));
    }
    QFile in;
    // By default QFile leaves a descriptor it was handed open; AutoCloseHandle makes it close this
    // one when it is destroyed, also when the read below throws.
    if (!in.open(opened.takeDescriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw FileOpenError(QStringLiteral("无法读取文件"), shown, in.errorString());
    QByteArray bytes = in.readAll();
    // readAll() cannot report a failure itself: an empty result may be an empty file or a failed
    // read, and only error() tells them apart.
    if (in.error() != QFileDevice::NoError)
        throw FileOpenError(QStringLiteral("无法读取文件"), shown, in.errorString());
    return bytes;
}
