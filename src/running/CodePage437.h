#pragma once

// The character a cell of the PC's text screen shows for a byte: code page 437, control codes
// included (they are glyphs on that screen). All of them lie in Unicode's first plane.
char16_t CodePage437Glyph(unsigned char code);
