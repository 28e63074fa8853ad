#pragma once
// Libraries of the product's own that a program loads only when it first
// needs them, from the folder the product's libraries are in.
#include <string>

namespace quenlor {

// The entry point `symbol` of `library` (a file name in that folder), loaded
// and kept loaded, as what it hands out lives on in the program; null, with
// the loader's reason in `reason`, when the library or the symbol is missing.
void* productEntryPoint(const char* library, const char* symbol, std::string& reason);

}  // namespace quenlor
