/*
 * Has NASM report a program's origin and picks the engine from it. The constructor writes a small
 * include file that asks for a map; NASM must run with nasmArguments() before origin() or
 * mapText() can find anything.
 */
#include "running/OriginProbe.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QString MapName = QStringLiteral("program.map");
const QString IncludeName = QStringLiteral("map.inc");

} // namespace

OriginProbe::OriginProbe() : m_folder(MapFolderPrefix) {
    // Each early return leaves m_arguments empty, which also makes mapText() and origin() give
    // nothing.
    if (!m_folder.isValid())
        return;
    const QString map = m_folder.filePath(MapName);
    if (map.contains(QRegularExpression(QStringLiteral("[\\s\"'\\]\\[;]"))))
        return;
    QFile include(m_folder.filePath(IncludeName));
    if (!include.open(QIODevice::WriteOnly) ||
        include.write(QStringLiteral("[map all %1]\n").arg(map).toUtf8()) < 0)
        return;
    m_arguments = {QStringLiteral("-P") + include.fileName()};
}

std::optional<quint32> OriginProbe::origin() const {
    const QByteArray map = mapText();
    if (map.isEmpty())
        return std::nullopt;
    return MapFileOrigin(map);
}

QByteArray OriginProbe::mapText() const {
    if (m_arguments.isEmpty())
        return {};
    QFile map(m_folder.filePath(MapName));
    if (!map.open(QIODevice::ReadOnly))
        return {};
    return map.readAll();
}

std::optional<quint32> MapFileOrigin(QByteArrayView map) {
    // Allows a blank line between heading and number: "00007C00" below it yields 7C00h. A number
    // too large for 32 bits gives none.
    static const QRegularExpression origin(
        QStringLiteral("-- Program origin -+\\s*\\n\\s*\\n?\\s*([0-9A-Fa-f]+)\\s"));
    const QRegularExpressionMatch match = origin.match(QString::fromLatin1(map));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const quint32 value = match.captured(1).toUInt(&ok, 16);
    return ok ? std::optional(value) : std::nullopt;
}

// An unknown origin equals neither constant, so it boots as an image, as origin 0 does.
RunEngine EngineForOrigin(std::optional<quint32> origin) {
    if (origin == 0x7C00u)
        return RunEngine::BootSector;
    if (origin == 0x100u)
        return RunEngine::DosProgram;
    return RunEngine::BootImage;
}
