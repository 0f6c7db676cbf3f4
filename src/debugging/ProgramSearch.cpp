#include "debugging/ProgramSearch.h"

#include <QByteArrayMatcher>

#include <bitset>

namespace {

// Bytes long enough to be the program's only, in a megabyte or more of RAM.
constexpr qsizetype SearchStretch = 32;

bool TooPlain(QByteArrayView bytes) {
    std::bitset<256> seen;
    for (const char c : bytes)
        seen.set(static_cast<unsigned char>(c));
    return seen.count() < 8;
}

// Most of the image at start: at least 15 of every 16 bytes the same.
bool ImageMostlyAt(QByteArrayView ram, qsizetype start, QByteArrayView image) {
    if (start < 0 || start + image.size() > ram.size())
        return false;
    qsizetype differing = 0;
    for (qsizetype i = 0; i < image.size(); ++i)
        differing += ram[start + i] != image[i];
    return differing * 16 <= image.size();
}

} // namespace

std::optional<std::uint32_t> FindLoadedImage(QByteArrayView ram, QByteArrayView image) {
    if (image.size() < SearchStretch)
        return std::nullopt;
    // From the head, past the first words a loader may rewrite, and from the middle.
    for (const qsizetype at : {qsizetype(0), qsizetype(16), image.size() / 2 - SearchStretch / 2}) {
        if (at < 0 || at + SearchStretch > image.size())
            continue;
        const QByteArrayView stretch = image.sliced(at, SearchStretch);
        if (TooPlain(stretch))
            continue;
        const QByteArrayMatcher matcher(stretch.data(), stretch.size());
        for (qsizetype found = matcher.indexIn(ram.data(), ram.size()); found >= 0;
             found = matcher.indexIn(ram.data(), ram.size(), found + 1))
            if (ImageMostlyAt(ram, found - at, image))
                return static_cast<std::uint32_t>(found - at);
    }
    return std::nullopt;
}
