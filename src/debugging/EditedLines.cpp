#include "debugging/EditedLines.h"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace {

// Beyond this many inserted and deleted lines between the common start and end, the lines in
// between are taken as all changed: the search's time and memory grow with the square of the
// edit (a few megabytes at this bound).
constexpr int MostEdits = 1000;

struct Lines {
    std::vector<std::string_view> text;
    std::vector<std::size_t> hashes;
    explicit Lines(std::string_view whole) : text(EditedLines::LinesOf(whole)) {
        hashes.reserve(text.size());
        for (const std::string_view line : text)
            hashes.push_back(std::hash<std::string_view>{}(line));
    }
    bool same(const Lines& other, std::size_t mine, std::size_t theirs) const {
        return hashes[mine] == other.hashes[theirs] && text[mine] == other.text[theirs];
    }
};

// The lines [from, from + n) of `a` and [from, from + m) of `b` matched along a shortest edit
// script; none of them when it takes more than MostEdits.
void MatchMiddle(const Lines& a, const Lines& b, int from, int n, int m, std::vector<int>& after,
                 std::vector<int>& before) {
    const int limit = std::min(n + m, MostEdits);
    const int offset = limit + 1;
    std::vector<int> reach(std::size_t(2 * limit + 3), 0); // furthest x on each diagonal k = x - y
    std::vector<std::vector<int>> rounds;
    const auto same = [&](int x, int y) {
        return a.same(b, std::size_t(from + x), std::size_t(from + y));
    };
    for (int d = 0; d <= limit; ++d) {
        rounds.push_back(reach);
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && reach[std::size_t(k - 1 + offset)] <
                                               reach[std::size_t(k + 1 + offset)]))
                        ? reach[std::size_t(k + 1 + offset)]
                        : reach[std::size_t(k - 1 + offset)] + 1;
            int y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            reach[std::size_t(k + offset)] = x;
            if (x < n || y < m)
                continue;
            // Back along the rounds: the diagonal run that ends each one is lines kept.
            const auto keep = [&](int toX, int toY) {
                while (x > toX && y > toY) {
                    --x;
                    --y;
                    after[std::size_t(from + x)] = from + y;
                    before[std::size_t(from + y)] = from + x;
                }
            };
            for (int round = d; round > 0; --round) {
                const std::vector<int>& was = rounds[std::size_t(round)];
                const int diagonal = x - y;
                const int previous =
                    (diagonal == -round ||
                     (diagonal != round && was[std::size_t(diagonal - 1 + offset)] <
                                               was[std::size_t(diagonal + 1 + offset)]))
                        ? diagonal + 1
                        : diagonal - 1;
                const int previousX = was[std::size_t(previous + offset)];
                const int previousY = previousX - previous;
                keep(previousX, previousY);
                x = previousX;
                y = previousY;
            }
            keep(0, 0);
            return;
        }
    }
}

} // namespace

std::vector<std::string_view> EditedLines::LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

EditedLines::EditedLines(std::string_view before, std::string_view after) {
    const Lines a(before);
    const Lines b(after);
    const int n = int(a.text.size());
    const int m = int(b.text.size());
    m_after.assign(std::size_t(n), -1);
    m_before.assign(std::size_t(m), -1);
    // Edits are mostly in one place: what comes before and after it matches as it stands.
    int head = 0;
    while (head < n && head < m && a.same(b, std::size_t(head), std::size_t(head))) {
        m_after[std::size_t(head)] = head;
        m_before[std::size_t(head)] = head;
        ++head;
    }
    int tail = 0;
    while (tail < n - head && tail < m - head &&
           a.same(b, std::size_t(n - 1 - tail), std::size_t(m - 1 - tail))) {
        m_after[std::size_t(n - 1 - tail)] = m - 1 - tail;
        m_before[std::size_t(m - 1 - tail)] = n - 1 - tail;
        ++tail;
    }
    m_unchanged = head == n && n == m;
    if (!m_unchanged)
        MatchMiddle(a, b, head, n - head - tail, m - head - tail, m_after, m_before);
}

std::optional<int> EditedLines::afterOf(int before) const {
    if (before < 0 || before >= int(m_after.size()) || m_after[std::size_t(before)] < 0)
        return std::nullopt;
    return m_after[std::size_t(before)];
}

std::optional<int> EditedLines::beforeOf(int after) const {
    if (after < 0 || after >= int(m_before.size()) || m_before[std::size_t(after)] < 0)
        return std::nullopt;
    return m_before[std::size_t(after)];
}
