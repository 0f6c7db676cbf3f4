#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <optional>

// Where a program's image lies in the guest's RAM, found by its bytes: a loader copies it whole
// but may rewrite a word or two of its head (a segment fixed up, a count), so a few stretches of
// it are looked for, each confirmed by most of the image around it. None where the image is too
// plain to tell (fewer than 8 different byte values in a stretch) or is not there.
std::optional<std::uint32_t> FindLoadedImage(QByteArrayView ram, QByteArrayView image);
