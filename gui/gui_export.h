#pragma once
// Classes of the control library are exported whole: the IDE constructs them,
// derives its own windows from them and overrides their virtual operations.
#include <QtCore/qglobal.h>

#if defined(GUI_BUILD_LIBRARY)
#define GUI_EXPORT Q_DECL_EXPORT
#else
#define GUI_EXPORT Q_DECL_IMPORT
#endif
