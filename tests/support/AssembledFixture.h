/*
 * Runs in two steps: assemble() fills a private temporary folder and keeps the listing, image and
 * map text in memory, then map() builds a ListingMap from those kept bytes. map() and the
 * accessors hold results only after assemble() has returned true; on failure error() holds the
 * reason. The files live as long as the fixture object, since its temporary folder is removed with
 * it.
 */
#pragma once

#include "debugging/ListingMap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A fixture folder of tests/data copied into a temporary folder and one of its sources
// assembled there by the real NASM, with its listing, its map and its image, as the debugger
// reads them.
class AssembledFixture {
public:
    // Returns false (with the reason in error()) when NASM is missing or fails.
    bool assemble(const QString& fixtureFolder, const QString& source) {
        copyTree(fixtureFolder, m_dir.path());
        const QString nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
        if (nasm.isEmpty()) {
            m_error = QStringLiteral("nasm is not on PATH");
            return false;
        }
        // Drops the folder and only the last suffix: "sub/a.b.asm" gives "a.b", so a.b.map,
        // a.b.lst and a.b.bin all land at the top of the temporary folder.
        const QString base = QFileInfo(source).completeBaseName();
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        // --before hands NASM the map directive ahead of the source's first line, so the source
        // need not ask for a map itself. The relative names resolve against the working directory
        // set above.
        process.start(nasm,
                      {QStringLiteral("-fbin"), source, QStringLiteral("--before"),
                       QStringLiteral("[map all %1]").arg(path(base + ".map")),
                       QStringLiteral("-l%1.lst").arg(base), QStringLiteral("-o%1.bin").arg(base)});
        // False on a timeout as well as on a failed start, so the exit code counts only for a
        // finished run.
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            m_error = QStringLiteral("nasm failed on %1: %2").arg(source, process.readAll());
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
        m_listing = read(base + ".lst");
        m_image = read(base + ".bin");
        m_mapText = read(base + ".map");
        m_source = path(source);
        return true;
    }

    // Its lines where NASM's numbers put them, or where the image was loaded.
    ListingMap map(std::optional<std::uint32_t> loadAddress = std::nullopt) const {
        ListingMap::Input input;
        input.loadAddress = loadAddress;
        // Views into the members, not copies, so the fixture must outlive their use.
        input.listing = std::string_view(m_listing.constData(), std::size_t(m_listing.size()));
        input.source = m_source.toStdString();
        input.folder = m_dir.path().toStdString();
        input.map =
            ParseNasmMap(std::string_view(m_mapText.constData(), std::size_t(m_mapText.size())));
        input.image = std::string_view(m_image.constData(), std::size_t(m_image.size()));
        return ListingMap::parse(input);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    const QString& error() const { return m_error; }
    const QByteArray& image() const { return m_image; }
    const QByteArray& mapText() const { return m_mapText; }

private:
    static void copyTree(const QString& from, const QString& to) {
        QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).path());
            // Does not overwrite: a target that already exists keeps its content.
            QFile::copy(file, target);
        }
    }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        // An unreadable file gives the same empty bytes as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_source;
    QString m_error;
    QByteArray m_listing;
    QByteArray m_image;
    QByteArray m_mapText;
};
