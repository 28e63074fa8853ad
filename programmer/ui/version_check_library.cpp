// The version check's network side as a library of its own, loaded when the
// check first runs: the programmer starts without Qt Network and all it loads.
#include "programmer/ui/qt_version_page_getter.h"

extern "C" __attribute__((visibility("default"))) quenlor::VersionPageGetter* CreateVersionPageGetter() {
    return new quenlor::QtVersionPageGetter();
}
