/*
 * Turns repeated samples into medians and ranges, and those into a Markdown table with a verdict
 * per case. RunPair fills the two Stats of a row through Summarise; PrintTable later formats the
 * rows and lets Invalidity override the comparison with the goal. Progress and fatal messages go
 * to stderr, the table to stdout, so the table can be redirected by itself.
 */
#include "Measure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Stats Summarise(std::vector<double> samples) {
    // Zeroed Stats keep front() and back() off an empty vector; their count of 0 later makes
    // Invalidity reject the row.
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // An even count averages the two middle samples: 4, 1, 3, 2 sort to 1, 2, 3, 4 and give 2.5.
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {median, samples.front(), samples.back(), n};
}

void RunPair(int runs, const std::function<double()>& ours, const std::function<double()>& floor,
             Row& row) {
    std::vector<double> oursSamples;
    std::vector<double> floorSamples;
    for (int i = 0; i < runs; ++i) {
        // Alternating the order cancels a drift of the machine (caches, frequency, other load)
        // between the two.
        if (i % 2 == 0) {
            oursSamples.push_back(ours());
            floorSamples.push_back(floor());
        } else {
            floorSamples.push_back(floor());
            oursSamples.push_back(ours());
        }
        std::fprintf(stderr, "  %s: run %d of %d: ours %.1f, floor %.1f %s\n", row.name.c_str(),
                     i + 1, runs, oursSamples.back(), floorSamples.back(), row.unit.c_str());
    }
    row.ours = Summarise(oursSamples);
    row.floor = Summarise(floorSamples);
}

namespace {

// Units other than "ms" are left out of the text: 2.5 with unit "x" prints as 2.50.
std::string Figure(double value, const std::string& unit) {
    char text[64];
    // Keystrokes take a few milliseconds: those keep two decimals.
    if (unit == "ms")
        std::snprintf(text, sizeof text, value < 10 ? "%.2f ms" : "%.0f ms", value);
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Range(const Stats& stats, const std::string& unit) {
    char text[64];
    // The maximum picks the precision for both ends, so 8.2 to 12.3 ms prints as 8–12.
    if (unit == "ms")
        std::snprintf(text, sizeof text, stats.max < 10 ? "%.2f–%.2f" : "%.0f–%.0f", stats.min,
                      stats.max);
    else
        std::snprintf(text, sizeof text, "%.2f–%.2f", stats.min, stats.max);
    return text;
}

} // namespace

std::string Invalidity(const Row& row) {
    const auto check = [](const Stats& stats, const char* which) -> std::string {
        if (stats.count < MinimumSamples)
            return std::string(which) + ": " + std::to_string(stats.count) + " samples";
        if (stats.min <= 0)
            return std::string(which) + ": a figure of zero or below";
        return {};
    };
    if (std::string why = check(row.ours, "ours"); !why.empty())
        return why;
    // A floor shown just for comparison may be missing or zero without spoiling the row.
    if (row.judged && row.goalOnRatio)
        return check(row.floor, "floor");
    return {};
}

bool PrintTable(const std::vector<Row>& rows) {
    bool valid = true;
    std::printf("| case | ours (median) | floor (median) | ratio | goal | met | ours min–max | "
                "floor min–max |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        // Skipped before Invalidity is asked, so a row without samples that has a reason does not
        // make the table invalid.
        if (!row.notRun.empty()) {
            std::printf("| %s | — | — | — | — | **not run** (%s) | — | — |\n", row.name.c_str(),
                        row.notRun.c_str());
            continue;
        }
        // The fallback of 0 would meet a positive goal, but a judged ratio row with such a floor
        // is caught by Invalidity below.
        const double ratio = row.floor.median > 0 ? row.ours.median / row.floor.median : 0;
        char ratioText[32] = "—";
        if (row.goalOnRatio)
            std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
        char goalText[48];
        std::snprintf(goalText, sizeof goalText, row.goalOnRatio ? "ratio ≤ %.2f" : "≤ %.1f",
                      row.goal);
        // Compares unrounded figures: a ratio of 1.304 against a goal of 1.3 prints as 1.30 and
        // still fails.
        const bool met = (row.goalOnRatio ? ratio : row.ours.median) <= row.goal;
        if (!row.judged)
            std::snprintf(goalText, sizeof goalText, "—");
        const std::string invalid = Invalidity(row);
        valid = valid && invalid.empty();
        // Invalidity comes first, so bad samples cannot show up as a yes or a no.
        const std::string verdict = !invalid.empty() ? "**invalid** (" + invalid + ")"
                                    : !row.judged    ? "—"
                                    : met            ? "yes"
                                                     : "**no**";
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.name.c_str(),
                    Figure(row.ours.median, row.unit).c_str(),
                    Figure(row.floor.median, row.unit).c_str(), ratioText, goalText,
                    verdict.c_str(), Range(row.ours, row.unit).c_str(),
                    Range(row.floor, row.unit).c_str());
    }
    return valid;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "vexlo_bench: %s\n", what.c_str());
    std::exit(1);
}
