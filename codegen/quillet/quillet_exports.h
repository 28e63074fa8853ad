#pragma once
// The code generator's entry points. Both run the wizard modally on the
// caller's thread and return 1 when it has closed, whatever happened inside.
#include <string>

#if defined(__GNUC__)
#define QUILLET_EXPORT __attribute__((visibility("default")))
#else
#define QUILLET_EXPORT
#endif

extern "C" {
// The strings stay the caller's and are copied.
QUILLET_EXPORT int StartQuilletAs(const char16_t* chipName, const char16_t* databasePath);
// The same with string objects by value, released before it returns.
QUILLET_EXPORT int StartQuillet(std::u16string chipName, std::u16string databasePath);
}
