// Saving a Flash project where the disk will not take it.
#include <gtest/gtest.h>

#include <iostream>

#include "platform/testing/save_hazards.h"
#include "programmer/burners/flash/tests/flash_test_support.h"

using namespace quenlor;
using namespace quenlor::testing_flash;

TEST_F(FlashBurnerTest, AProjectSaveOnAHostileDiskIsRefusedAndKeepsTheOldFile) {
    const std::string old = "an older project";
    for (const SaveHazard hazard : kSaveHazards) {
        SCOPED_TRACE(hazardName(hazard));
        if (const std::string why = ScopedSaveHazard::skipWhy(hazard); !why.empty()) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        const std::string folder = path("projects");
        ASSERT_TRUE(makeDirectories(folder));
        const std::string file = folder + "/a.qcf";
        ASSERT_TRUE(writeFileAtomically(file, old));
        auto burner = makeBurner();
        {
            ScopedSaveHazard h(hazard, file);
            EXPECT_FALSE(burner->SaveProject(file));
        }
        EXPECT_NE(burner->LastError().find(file), std::string::npos) << burner->LastError();
        EXPECT_EQ(readFile(file).value_or("<gone>"), old);
        EXPECT_EQ(strayFiles(folder, {"a.qcf"}), std::vector<std::string>{});
    }
}
