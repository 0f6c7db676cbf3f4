/*
 * Hops from data to hole with lseek and collects each run as a start and an exclusive end; the
 * descriptor's file position is left moved.
 */
#include "debugging/FileData.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

std::optional<std::vector<StopHistory::Stretch>> DataOfFile(int descriptor, std::uint32_t size) {
    std::vector<StopHistory::Stretch> data;
    off_t at = 0;
    while (at < off_t(size)) {
        const off_t from = ::lseek(descriptor, at, SEEK_DATA);
        if (from < 0) {
            // ENXIO: no data from here to the end.
            if (errno == ENXIO)
                break;
            return std::nullopt;
        }
        if (from >= off_t(size))
            break;
        const off_t to = ::lseek(descriptor, from, SEEK_HOLE);
        if (to < 0)
            return std::nullopt;
        // The last run can pass the limit: data up to 8192 with size 5000 ends at 5000.
        data.push_back({static_cast<std::uint32_t>(from),
                        static_cast<std::uint32_t>(std::min(to, off_t(size)))});
        at = to;
    }
    return data;
}
