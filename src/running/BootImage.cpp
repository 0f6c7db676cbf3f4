/*
 * Checks a program for the boot mark and copies it to the start of a floppy image of fixed size.
 */
#include "running/BootImage.h"

#include "platform/files/FileError.h"

#include <QFile>

bool EndsWithBootSignature(QByteArrayView program) {
    return program.size() >= 512 && static_cast<unsigned char>(program[510]) == 0x55 &&
           static_cast<unsigned char>(program[511]) == 0xAA;
}

void WriteFloppyImage(const QString& programFile, const QString& imageFile) {
    QFile program(programFile);
    if (!program.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取程序"), programFile, program.errorString());
    // A program of exactly 1474560 bytes still fits.
    if (program.size() > FloppyImageBytes)
        throw FileError(QStringLiteral("程序“%1”有 %2 字节，超出 1.44 MB 软盘映像的 %3 字节。")
                            .arg(programFile)
                            .arg(program.size())
                            .arg(FloppyImageBytes));
    const QByteArray bytes = program.readAll();
    // readAll() has no failure result of its own, so the error is asked for separately.
    if (program.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("无法读取程序"), programFile, program.errorString());

    QFile image(imageFile);
    // An existing image makes the open fail, so it is never overwritten. The resize supplies the
    // zeros: 1474048 of them after a 512-byte program.
    if (!image.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        image.write(bytes) != bytes.size() || !image.resize(FloppyImageBytes))
        throw FileError(QStringLiteral("无法写入磁盘映像"), imageFile, image.errorString());
}
