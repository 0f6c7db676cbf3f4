/*
 * Counts the kinds of line break in a file's bytes, finds the prevailing one, words it for the
 * status bar and rewrites a text to one kind throughout. Counts add up over calls of add, and most
 * and mixed judge only those totals.
 */
#include "platform/files/LineEnds.h"

void LineBreakCount::add(std::string_view bytes) {
    // Every byte is compared, without a branch, a fixed number at a time in one-byte lanes so
    // that the loop is vectorised: a large file is counted near memory speed. The lone breaks
    // follow from the counts of CR, of LF and of CR LF.
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t crs = 0;
    std::size_t lfs = 0;
    std::size_t pairs = 0;
    // A lane counts at most one hit per byte, so 128 of them fit an unsigned char, which wraps
    // after 255.
    constexpr std::size_t Chunk = 128;
    std::size_t i = 0;
    // The last comparison of a chunk reads the byte after it, so one more must follow: 129 bytes
    // give one chunk, 128 go wholly to the loop below.
    for (; i + Chunk < n; i += Chunk) {
        unsigned char chunkCr = 0;
        unsigned char chunkLf = 0;
        unsigned char chunkPair = 0;
        for (std::size_t k = 0; k < Chunk; ++k) {
            const bool isCr = p[i + k] == '\r';
            chunkCr += isCr;
            chunkLf += p[i + k] == '\n';
            chunkPair += isCr & (p[i + k + 1] == '\n');
        }
        crs += chunkCr;
        lfs += chunkLf;
        pairs += chunkPair;
    }
    for (; i < n; ++i) {
        crs += p[i] == '\r';
        lfs += p[i] == '\n';
        pairs += i + 1 < n && p[i] == '\r' && p[i + 1] == '\n';
    }
    crlf += pairs;
    // A pair was counted both as a CR and as an LF, so it comes off each: CR LF LF CR has crs 2,
    // lfs 2, pairs 1, which leaves one break of each kind.
    lf += lfs - pairs;
    cr += crs - pairs;
}

LineEnd LineBreakCount::most() const {
    // A tie with crlf falls through to CR LF, while lf and cr tied above it give LF.
    if (lf > crlf && lf >= cr)
        return LineEnd::LF;
    if (cr > crlf && cr > lf)
        return LineEnd::CR;
    return LineEnd::CRLF;
}

bool LineBreakCount::mixed() const {
    return (crlf > 0) + (lf > 0) + (cr > 0) > 1;
}

QString LineEndName(LineEnd end) {
    switch (end) {
    case LineEnd::CRLF:
        return QStringLiteral("CR LF");
    case LineEnd::LF:
        return QStringLiteral("LF");
    case LineEnd::CR:
        return QStringLiteral("CR");
    }
    return {};
}

QString LineEndStatus(LineEnd most, bool mixed) {
    return mixed ? QStringLiteral("换行符：混合，多为 %1").arg(LineEndName(most))
                 : QStringLiteral("换行符：%1").arg(LineEndName(most));
}

std::string_view LineBreakBytes(LineEnd end) {
    switch (end) {
    case LineEnd::CRLF:
        return "\r\n";
    case LineEnd::LF:
        return "\n";
    case LineEnd::CR:
        return "\r";
    }
    return {};
}

void SetLineBreaks(std::string& text, LineEnd end) {
    if (text.empty())
        return;
    const std::string_view lineBreak = LineBreakBytes(end);
    std::string out;
    out.reserve(text.size() + 2);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.append(lineBreak);
            if (i + 1 < n && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out.append(lineBreak);
        } else {
            out.push_back(c);
        }
    }
    if (text.back() != '\n' && text.back() != '\r')
        out.append(lineBreak);
    text = std::move(out);
}
