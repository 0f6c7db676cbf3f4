#pragma once

#include <optional>
#include <string_view>
#include <vector>

// Which lines of a text are still there, unchanged, in an edited copy of it, and where: the
// lines the two have in common in order, as the fewest inserted and deleted lines leave them
// (Myers' difference algorithm; past a thousand of them in one place, the lines between the
// common start and end match nothing). A changed line counts as deleted and inserted, so it
// matches nothing. Lines are 0-based; their ends (\r\n, \n, \r) are not part of them.
class EditedLines {
public:
    EditedLines() = default;
    EditedLines(std::string_view before, std::string_view after);

    std::optional<int> afterOf(int before) const;
    std::optional<int> beforeOf(int after) const;
    // Every line is where it was, as it was.
    bool unchanged() const { return m_unchanged; }

    // The lines of a text, as an editor counts them: one more than it has line ends.
    static std::vector<std::string_view> LinesOf(std::string_view text);

private:
    std::vector<int> m_after;  // for each line before, its line after or -1
    std::vector<int> m_before; // for each line after, its line before or -1
    bool m_unchanged = true;
};
