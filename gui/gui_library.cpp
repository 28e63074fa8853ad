/*
 * Returns the library's version as a string literal that callers must never free.
 */
#include "gui/gui_library.h"

extern "C" const char* GetVersion_GUI() {
    return "0.3";
}
