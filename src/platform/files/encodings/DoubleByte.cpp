/*
 * Streams text between a double-byte code page and UTF-8 through ICU, with a UTF-16 pivot in the
 * middle and a BlockWriter at the end. Decode and Encode make the same Convert call with the two
 * converters swapped. Input that ICU cannot convert goes to the callbacks, which write a Windows
 * mapping if one fits and otherwise set the skipped flag in the state bound to that converter.
 * Convert clears both flags first, so they describe the latest call only and are read right after
 * it.
 */
#include "platform/files/encodings/DoubleByte.h"

#include "platform/files/encodings/BlockWriter.h"

#include <unicode/ucnv_cb.h>

#include <iterator>
#include <stdexcept>

namespace encodings {

namespace {

using CallbackState = DoubleByteConverter::CallbackState;

CallbackState& StateOf(const void* context) {
    return *static_cast<CallbackState*>(const_cast<void*>(context));
}

// Reset, close and clone also reach the callbacks; they lose nothing.
bool LosesInput(UConverterCallbackReason reason) {
    // ICU lists UCNV_UNASSIGNED, UCNV_ILLEGAL and UCNV_IRREGULAR ahead of UCNV_RESET, UCNV_CLOSE
    // and UCNV_CLONE, so one comparison tells the two groups apart.
    return reason <= UCNV_IRREGULAR;
}

void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits,
                       int32_t length, UConverterCallbackReason reason, UErrorCode* error) {
    if (!LosesInput(reason))
        return;
    // Clearing the error tells ICU that the input has been dealt with; returning without writing
    // then skips it. Left set, the error would end the whole conversion.
    CallbackState& state = StateOf(context);
    *error = U_ZERO_ERROR;
    // A mapping holds one byte, so longer sequences cannot match. With the 932 list, a lone A0
    // becomes U+F8F0.
    if (length == 1) {
        for (const WindowsMapping& mapping : state.windowsMappings) {
            if (mapping.byte == static_cast<unsigned char>(codeUnits[0])) {
                const UChar character = mapping.character;
                ucnv_cbToUWriteUChars(args, &character, 1, 0, error);
                return;
            }
        }
    }
    state.skipped = true;
}

void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                         int32_t, UChar32 codePoint, UConverterCallbackReason reason,
                         UErrorCode* error) {
    if (!LosesInput(reason))
        return;
    CallbackState& state = StateOf(context);
    *error = U_ZERO_ERROR;
    for (const WindowsMapping& mapping : state.windowsMappings) {
        if (mapping.character == codePoint) {
            const char byte = static_cast<char>(mapping.byte);
            ucnv_cbFromUWriteBytes(args, &byte, 1, 0, error);
            return;
        }
    }
    state.skipped = true;
}

// The converter keeps the address of state, so state has to stay in place for as long as the
// converter is used. ICU calls do nothing once error holds a failure, so one check covers both.
void SetCallbacks(UConverter* converter, CallbackState& state) {
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, ToUnicodeCallback, &state, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(converter, FromUnicodeCallback, &state, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("cannot set ICU callbacks: ") + u_errorName(error));
}

} // namespace

DoubleByteConverter::DoubleByteConverter(const char* icuName,
                                         std::span<const WindowsMapping> windowsMappings)
    : m_pageState{windowsMappings}, m_page(OpenConverter(icuName)), m_utf8(OpenConverter("UTF-8")) {
    // The UTF-8 state has no mappings: whatever its callbacks receive is skipped and flagged.
    SetCallbacks(m_page.get(), m_pageState);
    SetCallbacks(m_utf8.get(), m_utf8State);
}

std::string DoubleByteConverter::Decode(std::string_view bytes, bool& droppedBytes) {
    std::string out;
    // An upper bound (a single byte may become a 3-byte character); the reserved pages that the
    // text does not fill are never touched.
    out.reserve(bytes.size() * 3);
    Convert(m_utf8.get(), m_page.get(), bytes, out);
    droppedBytes = m_pageState.skipped;
    return out;
}

std::string DoubleByteConverter::Encode(std::string_view utf8, bool& lostCharacters) {
    std::string out;
    out.reserve(utf8.size()); // no character takes more bytes in the code page than in UTF-8
    Convert(m_page.get(), m_utf8.get(), utf8, out);
    // The page flag reports characters without a code, the UTF-8 flag malformed input.
    lostCharacters = m_pageState.skipped || m_utf8State.skipped;
    return out;
}

void DoubleByteConverter::Convert(UConverter* target, UConverter* source, std::string_view in,
                                  std::string& out) {
    m_pageState.skipped = false;
    m_utf8State.skipped = false;
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    const char* sourcePos = in.data();
    BlockWriter writer(out);
    // Only the first pass resets the converters and the pivot; later passes must keep what is
    // still waiting there. Flush is true throughout because the input is complete, so a lead byte
    // cut off at its end is reported instead of being held back.
    for (bool reset = true;; reset = false) {
        UErrorCode error = U_ZERO_ERROR;
        ucnv_convertEx(target, source, &writer.pos, writer.limit(), &sourcePos,
                       in.data() + in.size(), pivot, &pivotSource, &pivotTarget,
                       pivot + std::size(pivot), reset, true, &error);
        // A full block is not a failure: ICU has advanced writer.pos and sourcePos, and after the
        // flush the next pass resumes from there.
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            writer.Flush();
            continue;
        }
        if (U_FAILURE(error)) {
            // The names need a status of their own, since ucnv_getName returns null when handed
            // one that already holds a failure.
            UErrorCode nameError = U_ZERO_ERROR;
            throw std::runtime_error(
                std::string("ICU conversion from ") + ucnv_getName(source, &nameError) + " to " +
                ucnv_getName(target, &nameError) + " failed: " + u_errorName(error));
        }
        break;
    }
    writer.Flush();
}

} // namespace encodings
