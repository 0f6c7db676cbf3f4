/*
 * Maps the line-end choice to and from its stored text, and turns a choice into the break that is
 * written. The getter and setter share the three constants, so a stored choice reads back as
 * itself.
 */
#include "settings/LineEndChoice.h"

#include "settings/Config.h"

#include <string_view>

namespace {

constexpr std::string_view AsTheFileValue = "original";
constexpr std::string_view CRLFValue = "crlf";
constexpr std::string_view LFValue = "lf";

} // namespace

LineEndChoice GetLineEndChoice() {
    const std::string value = GetLineEnding();
    // The match is exact: "LF" in capitals matches neither constant and gives CRLF.
    if (value == AsTheFileValue)
        return LineEndChoice::AsTheFile;
    if (value == LFValue)
        return LineEndChoice::LF;
    return LineEndChoice::CRLF;
}

void SetLineEndChoice(LineEndChoice choice) {
    switch (choice) {
    case LineEndChoice::AsTheFile:
        SetLineEnding(std::string(AsTheFileValue));
        return;
    case LineEndChoice::CRLF:
        SetLineEnding(std::string(CRLFValue));
        return;
    case LineEndChoice::LF:
        SetLineEnding(std::string(LFValue));
        return;
    }
}

LineEnd WrittenLineEnd(LineEndChoice choice, LineEnd fileEnd) {
    switch (choice) {
    case LineEndChoice::AsTheFile:
        return fileEnd;
    case LineEndChoice::LF:
        return LineEnd::LF;
    case LineEndChoice::CRLF:
        break;
    }
    // Stands after the switch so that a value outside the enumerators also returns a break.
    return LineEnd::CRLF;
}

LineEnd NewDocumentLineEnd(LineEndChoice choice) {
    // With no file to follow, AsTheFile gives CR LF.
    return choice == LineEndChoice::LF ? LineEnd::LF : LineEnd::CRLF;
}
