#pragma once
#include "gui/gui_export.h"

// The library's version text, owned by the library.
extern "C" GUI_EXPORT const char* GetVersion_GUI();
