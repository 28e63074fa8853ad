// Saving a Flash project where the disk will not take it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "platform/testing/save_hazards.h"
#include "programmer/burners/flash/tests/flash_test_support.h"

using namespace quenlor;
using namespace quenlor::testing_flash;

// Each hazard starts from a freshly written old project. A hazard that ScopedSaveHazard cannot set
// up on this host is printed and skipped instead of failing.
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
        // The log is cleared so the file-name check below sees only what this save logged.
        log_.content.clear();
        {
            // The hazard lasts only for this inner scope, so the checks after it read the disk in
            // its normal state.
            ScopedSaveHazard h(hazard, file);
            EXPECT_FALSE(burner->SaveProject(file));
        }
        EXPECT_NE(log_.content.find(file), std::string::npos) << log_.content;
        // A missing file reads as "<gone>", which never equals the old text, so a save that
        // deleted the original also fails this check.
        EXPECT_EQ(readFile(file).value_or("<gone>"), old);
        // A temporary file left next to a.qcf shows up here as a stray name.
        EXPECT_EQ(strayFiles(folder, {"a.qcf"}), std::vector<std::string>{});
    }
}

TEST_F(FlashBurnerTest, AProjectSavedThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
    const std::string folder = path("projects");
    ASSERT_TRUE(makeDirectories(folder + "/kept"));
    const std::string real = folder + "/kept/a.qcf";
    ASSERT_TRUE(writeFileAtomically(real, "an older project"));
    const std::string link = folder + "/a.qcf";
    // The link target is relative, so it resolves inside the projects folder to kept/a.qcf.
    ASSERT_EQ(::symlink("kept/a.qcf", link.c_str()), 0);
    auto burner = makeBurner();
    ASSERT_TRUE(burner->SaveProject(link)) << log_.content;
    // The save has to write through to the target, not replace the link with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readFile(real).value_or("an older project"), "an older project");
    EXPECT_EQ(strayFiles(folder, {"a.qcf", "kept"}), std::vector<std::string>{});
    EXPECT_EQ(strayFiles(folder + "/kept", {"a.qcf"}), std::vector<std::string>{});
}
