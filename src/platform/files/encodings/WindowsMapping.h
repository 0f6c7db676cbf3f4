#pragma once

namespace encodings {

// A byte that Windows maps to a character where ICU's table for the same code page leaves the
// byte unassigned or maps it to another character.
struct WindowsMapping {
    unsigned char byte;
    char16_t character;
};

} // namespace encodings
