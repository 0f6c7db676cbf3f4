#pragma once

#include <QElapsedTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Medians and ranges of repeated samples, and the table they end up in.

struct Stats {
    double median = 0;
    double min = 0;
    double max = 0;
    std::size_t count = 0; // samples taken
};

Stats Summarise(std::vector<double> samples);

// One line of the table. A case whose floor is measured is judged by the ratio of the medians;
// one with goalOnRatio false by its own median.
struct Row {
    Row(std::string name_, std::string unit_, double goal_, bool goalOnRatio_ = true)
        : name(std::move(name_)), unit(std::move(unit_)), goalOnRatio(goalOnRatio_), goal(goal_) {}
    std::string name;
    std::string unit; // "ms" or "x file size"
    Stats ours;
    Stats floor;
    bool goalOnRatio = true; // false: the goal bounds ours itself
    double goal = 0;
    bool judged = true; // false: a figure for comparison, with no goal
    // Why the case was not run on this machine; the row then says so instead of its figures.
    std::string notRun;
};

// Runs ours and floor `runs` times each, alternating which goes first, and summarises both.
// Each function returns the figure of one sample.
void RunPair(int runs, const std::function<double()>& ours, const std::function<double()>& floor,
             Row& row);

// Fewer samples than this tell nothing of a median.
constexpr std::size_t MinimumSamples = 3;

// Why the row's own figures cannot be trusted, or empty: too few samples, a figure of zero or
// below (a measurement that went below zero is a fault of the measuring), or a floor that was
// not measured where the goal is a ratio to it.
std::string Invalidity(const Row& row);

// Prints the table, an invalid row marked so, never judged, and a row not run with the reason;
// false when any row is invalid.
bool PrintTable(const std::vector<Row>& rows);

// Milliseconds since the timer started.
inline double Milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Stops the bench with a message: a case that did not do its work must not yield a figure.
[[noreturn]] void Fail(const std::string& what);
