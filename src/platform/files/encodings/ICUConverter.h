/*
 * Opens ICU converters by name as owning pointers that close them on destruction, and turns a
 * failed open into an exception naming the converter.
 */
#pragma once

#include <unicode/ucnv.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace encodings {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

inline ConverterPtr OpenConverter(const char* icuName) {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(icuName, &error));
    // ICU's warnings do not count as failures, so a converter opened with one is still returned.
    if (U_FAILURE(error)) {
        throw std::runtime_error(std::string("cannot open the ICU converter ") + icuName + ": " +
                                 u_errorName(error));
    }
    return converter;
}

} // namespace encodings
