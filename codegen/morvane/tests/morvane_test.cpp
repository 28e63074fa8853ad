// The configuration compiler over a root of its own: the stand-in compiler
// in simulation/picc_compiler/bin, the writer stand-in in simulation/, the
// programmer's DEV tree, and device and project files per case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codegen/morvane/morvane.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/text_encoding.h"
#include "sim/toolchain/tool_journal.h"

namespace quenlor::morvane {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr const char* kProgram =
    "unsigned char led;\n"
    "int main(void) { led = 0x21; for (;;) { } }\n";

// Adds the case's keys after the [General] entries; every device gets a 2048-word ROM, which the
// image checks below depend on.
std::string deviceFile(const std::string& extra) {
    return "[General]\nFlag=IDE\nSeries=0\nInterrupt=1\n" + extra + "\n[ROM]\nSize=2048\n";
}

class MorvaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        ASSERT_TRUE(makeDirectories(joinPath(root, "simulation/picc_compiler/bin")));
        ASSERT_TRUE(makeDirectories(joinPath(root, "Device")));
        ASSERT_TRUE(makeDirectories(project));
        fs::copy_file(VXPICC_STAND_IN, joinPath(root, "simulation/picc_compiler/bin/vxpicc"));
        fs::create_symlink(LUMARO_LIBRARY, joinPath(root, "simulation/libLumaro.so"));
        fs::create_directory_symlink(QUENLOR_DEV_DIR, joinPath(root, "DEV"));
        ASSERT_TRUE(writeFileAtomically(joinPath(project, "main.c"), kProgram));
        // Clears any object left by an earlier test, so each test starts with theApp null.
        _Close();
    }
    void TearDown() override { _Close(); }

    // The file name keeps the case given here; the lower-case chip case depends on the compiler's
    // case-insensitive lookup to find "QN14F02.dev".
    void writeDevice(const std::string& chip, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(joinPath(root, "Device/" + chip + ".dev"), text));
    }
    void writeProject(const std::string& settings, const std::vector<std::string>& files = {"main.c"}) {
        std::string text = "[File Count]\nCount=" + std::to_string(files.size()) + "\n[Project Files]\n";
        for (size_t i = 0; i < files.size(); ++i) text += "File" + std::to_string(i) + "=" + files[i] + "\n";
        ASSERT_TRUE(writeFileAtomically(projectFile, text + "[Settings]\n" + settings));
    }
    void setConfig() { _SetConfig(utf8ToUtf16(root), utf8ToUtf16(project), utf8ToUtf16(projectFile)); }
    // The cast holds because _SetConfig only ever creates a CMorvane.
    CMorvane& current() { return static_cast<CMorvane&>(*theApp); }

    std::vector<sim::toolchain::JournalEntry> journal() const { return sim::toolchain::readToolJournal(journalPath); }
    // Key lines of what the writer recorded.
    std::map<std::string, std::string> recorded(const std::string& output) const {
        // Splits each line at the first '=', so values that contain '=' stay whole; lines without
        // '=' are skipped.
        std::map<std::string, std::string> out;
        for (const std::string& line : splitLines(readFile(output + ".args").value_or(""))) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return out;
    }
    // Spells each byte as two upper-case hex digits, in image order, to compare with the writer's
    // recorded image line.
    static std::string imageText(const std::array<uint8_t, kImageBytes>& image) {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string text;
        for (uint8_t b : image) {
            text += kDigits[b >> 4];
            text += kDigits[b & 0xF];
        }
        return text;
    }

    ScopedTempDir tmp;
    std::string root = joinPath(tmp.path(), "install");
    std::string project = joinPath(tmp.path(), "build/Blink");
    std::string projectFile = joinPath(project, "Blink.vxp");
    std::string journalPath = joinPath(tmp.path(), "journal.txt");
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv journalVariable{sim::toolchain::kToolJournalVariable, journalPath};
    ScopedEnv record{"QUENLOR_LUMARO_RECORD", "1"};
};

// Device variants against the compiler's argument vector, the image read
// back and what the writer received.
TEST_F(MorvaneTest, DeviceVariantsReachTheCompilerAndTheWriter) {
    struct Case {
        const char* what;
        std::string chip;  // as the caller passes it
        std::string device;
        Args options;      // --model= to --interrupt=
        std::string writerChip;
        int mtp;
        uint16_t blank;
    };
    // The second case has no CpuBit key, which yields the "14" default, and no [Compile] MTP,
    // which yields 255 and so --mtp=1.
    const Case cases[] = {
        {"14-bit chip", "QN14F02",
         deviceFile("CpuBit=14\n[FSR]\nflag=1\n[BANK1]\nEnd=191\n[Compile]\nMTP=0\n[MTP]\nisMTP=0"),
         {"--model=14", "--size=2048", "--chip=qn14f02", "--fsr=1", "--bank=1", "--mtp=0", "--series=0",
          "--interrupt=1"},
         "QN14F02", 0, 0x3FFF},
        {"no CpuBit, no [Compile] MTP, BANK1 End 0", "QN14F02", deviceFile("[BANK1]\nEnd=0"),
         {"--model=14", "--size=2048", "--chip=qn14f02", "--fsr=0", "--bank=0", "--mtp=1", "--series=0",
          "--interrupt=1"},
         "QN14F02", 0, 0x3FFF},
        {"16-bit MTP chip, its name lower-cased without vx", "VX18M1620",
         deviceFile("CpuBit=16\n[Compile]\nMTP=1\n[MTP]\nisMTP=1"),
         {"--model=16", "--size=2048", "--chip=18m1620", "--fsr=0", "--bank=0", "--mtp=1", "--series=0",
          "--interrupt=1"},
         "VX18M1620", 1, 0xFFFF},
        {"[Compile] MTP 0x10 counts as set", "qn14f02", deviceFile("[Compile]\nMTP=0x10"),
         {"--model=14", "--size=2048", "--chip=qn14f02", "--fsr=0", "--bank=0", "--mtp=1", "--series=0",
          "--interrupt=1"},
         "QN14F02", 0, 0x3FFF},
    };
    // Decimal and "0x" values; the address masked to a word index; later
    // entries win; values truncated to 16 bits.
    writeProject("ConfigCount=4\nConfigAddress0=0x2007\nConfigBitValue0=0x1234\n"
                 "ConfigAddress1=8200\nConfigBitValue1=16127\n"
                 "ConfigAddress2=0x2007\nConfigBitValue2=0x3FF0\n"
                 "ConfigAddress3=0x13\nConfigBitValue3=0x12345\n");
    const std::string path = joinPath(tmp.path(), "out.vx");
    // Each case overwrites the device file and calls _SetConfig again, so nothing from the
    // previous case survives in the object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeDevice(c.writerChip, c.device);
        ::unlink(journalPath.c_str());
        const char* const before = std::getenv("PATH");
        const std::string pathBefore = before ? before : "";
        const std::string cwdBefore = fs::current_path().string();
        setConfig();
        EXPECT_TRUE(_Compile(u"Blink", utf8ToUtf16(c.chip)));
        // Compiling must leave the test process's PATH and working folder unchanged, since the
        // change lives only in the child.
        EXPECT_EQ(std::getenv("PATH") ? std::string(std::getenv("PATH")) : "", pathBefore);
        EXPECT_EQ(fs::current_path().string(), cwdBefore);

        const auto runs = journal();
        ASSERT_EQ(runs.size(), 1u);
        // The journal lists the arguments without the program name; the project's one source file
        // comes last.
        Args want = {"--output=Blink.hex"};
        want.insert(want.end(), c.options.begin(), c.options.end());
        want.push_back("main.c");
        EXPECT_EQ(runs[0].arguments, want);
        EXPECT_EQ(runs[0].workingDir, project);
        EXPECT_TRUE(runs[0].path.starts_with(joinPath(root, "simulation/picc_compiler/bin") + ":")) << runs[0].path;

        // The compiled words over the blank words, none beyond the ROM size.
        const auto& image = current().image();
        // Word 0 holds compiled code; word 2047 is the last ROM word and stays blank; word 2048
        // lies outside the preset range and stays at the fresh object's zero.
        EXPECT_NE(image[0] | image[1] << 8, c.blank);
        EXPECT_EQ(image[2 * 2047] | image[2 * 2047 + 1] << 8, c.blank);
        EXPECT_EQ(image[2 * 2048] | image[2 * 2048 + 1] << 8, 0);
        const std::string b = c.blank == 0x3FFF ? "3FFF" : "FFFF";

        EXPECT_EQ(_GenerateVx(utf8ToUtf16(path)), true);
        const auto got = recorded(path);
        EXPECT_EQ(got.at("device"), joinPath(root, "DEV"));
        EXPECT_EQ(got.at("output"), path);
        EXPECT_EQ(got.at("chip"), c.writerChip);
        EXPECT_EQ(got.at("mtp"), std::to_string(c.mtp));
        // Words 3, 7 and 8 carry the project's settings (0x2345 truncated, 0x3FF0 winning over
        // 0x1234, and 0x3EFF from 16127); every other word is the blank value for the CPU width.
        EXPECT_EQ(got.at("config"), b + " " + b + " " + b + " 2345 " + b + " " + b + " " + b + " 3FF0 3EFF " + b +
                                        " " + b + " " + b + " " + b + " " + b + " " + b + " " + b);
        EXPECT_EQ(got.at("image"), imageText(image));
        EXPECT_TRUE(fileExists(path));
    }
}

TEST_F(MorvaneTest, TheSourceListLosesTheRootAsALeadingPrefixOnly) {
    writeDevice("QN14F02", deviceFile("CpuBit=14"));
    writeProject("", {"main.c", root + "/lib/Util.VXLIB", "defs.h", "table.csv", "/other" + root + "/x.c"});
    setConfig();
    ASSERT_TRUE(current().ReadDeviceAndProject("QN14F02"));
    const Args args = current().CompilerArguments("Blink");
    // The first ten arguments are the program name and nine options. defs.h is dropped, table.csv
    // passes the ".c" substring test, and the path that contains the root only in the middle keeps
    // it, lower-cased.
    EXPECT_EQ(Args(args.begin() + 10, args.end()),
              (Args{"main.c", "lib/util.vxlib", "table.csv", toLowerAscii("/other" + root + "/x.c")}));
    // A name that is no file of its own reads no device file.
    EXPECT_FALSE(current().ReadDeviceAndProject("../QN14F02"));
}

// A compile that cannot give an image says so, and one that does not run
// leaves nothing of an earlier one behind.
TEST_F(MorvaneTest, ACompileWithoutAValidImageFails) {
    writeProject("");
    // SetUp's _Close leaves theApp null, so both exports refuse.
    EXPECT_FALSE(_Compile(u"Blink", u"QN14F02")) << "before any _SetConfig";
    EXPECT_FALSE(_GenerateVx(u"x.vx"));

    writeDevice("QN14F02", deviceFile("CpuBit=12"));
    setConfig();
    // A CpuBit of 12 gives a bit count of 0, so the compile stops before any script runs, as the
    // empty journal shows.
    EXPECT_FALSE(_Compile(u"Blink", u"QN14F02")) << "a CpuBit of 12";
    EXPECT_TRUE(journal().empty());

    writeDevice("QN14F02", deviceFile("CpuBit=14"));
    setConfig();
    ASSERT_TRUE(_Compile(u"Blink", u"QN14F02"));
    ASSERT_TRUE(fileExists(joinPath(project, "Blink.hex")));
    // Listings go before the run, through no link.
    const std::string outside = joinPath(tmp.path(), "outside");
    ASSERT_TRUE(makeDirectories(joinPath(project, "sub")) && makeDirectories(outside));
    for (const std::string& f :
         {joinPath(project, "old.lst"), joinPath(project, "sub/b.LST"), joinPath(outside, "c.lst")})
        ASSERT_TRUE(writeFileAtomically(f, "x"));
    fs::create_directory_symlink(outside, joinPath(project, "link"));
    ASSERT_TRUE(
        writeFileAtomically(joinPath(project, "main.c"), "/* vxpicc: error broken */\n" + std::string(kProgram)));
    setConfig();
    EXPECT_FALSE(_Compile(u"Blink", u"QN14F02")) << "the compiler failed";
    // The HEX file from the successful run above must be gone, because Compile deletes it before
    // running.
    EXPECT_FALSE(fileExists(joinPath(project, "Blink.hex")));
    EXPECT_FALSE(fileExists(joinPath(project, "old.lst")));
    EXPECT_FALSE(fileExists(joinPath(project, "sub/b.LST")));
    EXPECT_TRUE(fileExists(joinPath(outside, "c.lst")));
    EXPECT_TRUE(fileExists(joinPath(project, "log.txt")));

    ASSERT_TRUE(writeFileAtomically(joinPath(project, "main.c"), "/* vxpicc: no-image */\n" + std::string(kProgram)));
    setConfig();
    EXPECT_FALSE(_Compile(u"Blink", u"QN14F02")) << "no image written";
}

TEST_F(MorvaneTest, TheHexReaderPresetsAndRefusesWhatIsNotAnImage) {
    writeDevice("QN14F02", deviceFile("CpuBit=14"));
    writeProject("");
    setConfig();
    ASSERT_TRUE(current().ReadDeviceAndProject("QN14F02"));
    struct Case {
        const char* what;
        std::optional<std::string> text;  // nullopt: no file
        bool ok;
        uint16_t word0;
    };
    // Each case reads with a 16-word preset, so word 15 (bytes 30 and 31) stays 0x3FFF in every
    // case. In "no end record" the data is already copied when the missing end is found, so word 0
    // holds 0x1234 but the result is false.
    const Case cases[] = {
        {"two words", ":0400000034120A00AC\n:00000001FF\n", true, 0x1234},
        {"missing file", std::nullopt, false, 0x3FFF},
        {"first line not a record", "garbage\n:0400000034120A00AC\n:00000001FF\n", false, 0x3FFF},
        {"no end record", ":0400000034120A00AC\n", false, 0x1234},
        {"data beyond 64 KB", ":020000040001F9\n:020000003412B8\n:00000001FF\n", false, 0x3FFF},
        {"data running past 0xFFFF", ":02FFFF003412BA\n:00000001FF\n", false, 0x3FFF},
    };
    const std::string hex = joinPath(project, "case.hex");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(hex.c_str());
        if (c.text) {
            ASSERT_TRUE(writeFileAtomically(hex, *c.text));
        }
        // The earlier file is removed before each case, so "missing file" really has no file to
        // read.
        EXPECT_EQ(current().ReadHexImage(hex, 16), c.ok);
        const auto& image = current().image();
        EXPECT_EQ(image[0] | image[1] << 8, c.word0);
        EXPECT_EQ(image[30] | image[31] << 8, 0x3FFF);
    }
}

// Without the switch the real folders are used, where nothing is installed.
TEST_F(MorvaneTest, WithoutAWriterNothingIsWritten) {
    writeDevice("QN14F02", deviceFile("CpuBit=14"));
    writeProject("");
    const std::string path = joinPath(tmp.path(), "out.vx");
    {
        // Unsetting the switch sends SetConfig to the real tool folder, where nothing is
        // installed. The shell runs, but no compiler runs and no HEX file appears.
        ScopedEnv real{"QUENLOR_SIMULATE", nullptr};
        setConfig();
        EXPECT_EQ(current().toolFolder(), joinPath(root, "picc_compiler/bin"));
        EXPECT_FALSE(_Compile(u"Blink", u"QN14F02"));
        EXPECT_TRUE(journal().empty());
        EXPECT_FALSE(_GenerateVx(utf8ToUtf16(path)));
    }
    EXPECT_EQ(WriterPath(root, false), joinPath(root, "libLumaro.so"));
    EXPECT_EQ(WriterPath(root + "/", true), joinPath(root, "simulation/libLumaro.so"));
    // Removing the linked writer leaves compiling intact but makes GenerateVx fail to load the
    // library, so neither the output nor the .args record is written.
    ASSERT_EQ(::unlink(joinPath(root, "simulation/libLumaro.so").c_str()), 0);
    setConfig();
    ASSERT_TRUE(_Compile(u"Blink", u"QN14F02"));
    EXPECT_FALSE(_GenerateVx(utf8ToUtf16(path)));
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(path + ".args"));
}

}  // namespace
}  // namespace quenlor::morvane
