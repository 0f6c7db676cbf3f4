#pragma once

#include <string>

// Both split UTF-8 bytes at the last separator byte, which in UTF-8 is always that character.
// The outputs are written only when the function returns true.

// Splits a path at its last native separator ('\\' on Windows, '/' elsewhere): folder keeps
// the separator, name is what follows it (empty for a path ending in one). False when the path
// holds no separator.
bool SplitPath(const std::string& path, std::string& folder, std::string& name);

// Splits a file name at its last dot: base before it, ext after it, neither with the dot.
// False when the name holds no dot. Only a name is meant here: a dot in a folder is not
// told apart.
bool SplitExt(const std::string& name, std::string& base, std::string& ext);
