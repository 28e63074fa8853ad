/*
 * Checks that the GUI library reports the version string "0.3".
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gui/gui_library.h"

TEST(GuiLibrary, ReportsItsVersion) {
    EXPECT_STREQ(GetVersion_GUI(), "0.3");
}
