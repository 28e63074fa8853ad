// The desktop entries of both programs: valid for the desktop's menus, and
// naming a program the build makes and an icon that lies beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/temp_files.h"

using namespace quenlor;

namespace {

// Returns the first existing file with the program's name in a PATH folder, or an empty string
// when none has it. Empty entries and an unset PATH search nothing.
std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = joinPath(folder, program);
        if (!folder.empty() && fileExists(candidate)) return candidate;
    }
    return {};
}

// Gives the text after "key=" on the first line that starts with it, or an empty string when no
// line does.
std::string entryValue(const std::string& text, const std::string& key) {
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

}  // namespace

TEST(DesktopEntry, EachProgramHasAValidEntryWithItsIcon) {
    const std::string folder = joinPath(std::getenv("QUENLOR_TEST_DATA"), "desktop");
    const std::string validator = findOnPath("desktop-file-validate");
    ScopedTempDir tmp;
    for (const char* program : {"vx-programmer", "tz-ide"}) {
        SCOPED_TRACE(program);
        const std::string entry = joinPath(folder, std::string(program) + ".desktop");
        const std::optional<std::string> read = readFile(entry);
        ASSERT_TRUE(read) << entry;
        const std::string& text = *read;
        EXPECT_EQ(entryValue(text, "Icon"), program);
        EXPECT_TRUE(fileExists(joinPath(folder, std::string(program) + ".svg")));
        const std::string exec = entryValue(text, "Exec");
        // The first word of Exec must be the program's bare name.
        EXPECT_EQ(exec.substr(0, exec.find(' ')), program);
        EXPECT_TRUE(fileExists(joinPath(QUENLOR_BIN_DIR, program)));

        // Without the validator the entry checks above still run, and the test is marked skipped
        // after the loop.
        if (validator.empty()) continue;
        const std::string report = joinPath(tmp.path(), std::string(program) + ".txt");
        // Runs the validator on the entry with a 30-second limit; what it reports is then read
        // from the report file.
        const ProcessResult result = runProcess({validator, {entry}, {}, {}, std::chrono::seconds(30), report});
        const std::string said = readFile(report).value_or("");
        EXPECT_TRUE(result.succeeded()) << result.describe() << "\n" << said;
        EXPECT_EQ(said, "");  // hints are faults too
    }
    if (validator.empty()) GTEST_SKIP() << "desktop-file-validate is not installed";
}
