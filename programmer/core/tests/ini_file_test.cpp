/*
 * Checks CIniFile against real files in a scoped temporary folder: each test writes bytes with the
 * write helper, opens them through CIniFile and compares the values, section lists or resulting
 * file bytes. The plain tests cover four text encodings, case and whitespace rules, edits that
 * rewrite the file in its own encoding, path resolution against the program folder, and the typed
 * getters and setters. DeviceFileTest adds a program folder and a private TMP root, so a ".dev"
 * name can resolve to a sealed ".dll" beside it that is deciphered with a key file, and checks
 * that no deciphered copy is left behind. ScopedExeDir and ScopedEnv change process-wide state and
 * undo it in their destructors, so their scope bounds each test's setup.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/text_encoding.h"
#include "programmer/core/burner.h"
#include "programmer/core/ini_file.h"
#include "standins/encryption/device_cipher.h"

using namespace quenlor;

namespace {

// Points the program folder, against which relative CIniFile paths resolve, at a test folder for
// the object's lifetime. The destructor calls the same setter again so the override does not reach
// later tests.
class ScopedExeDir {
public:
    explicit ScopedExeDir(const std::string& dir) { setExecutableDirForTesting(dir); }
    ~ScopedExeDir() { setExecutableDirForTesting(""); }
};

// Creates the parent folders, then writes the bytes atomically. A failure is recorded as a
// non-fatal expectation and the path is still returned, so a call can feed a CIniFile constructor
// directly.
std::string write(const std::string& path, std::string_view bytes) {
    EXPECT_TRUE(makeDirectories(parentPath(path)));
    EXPECT_TRUE(writeFileAtomically(path, bytes));
    return path;
}

}  // namespace

// The same text, saved in each of four encodings, must read alike. Section and key lookups ignore
// case and surrounding spaces, the first of two equal keys wins, and a second section whose name
// differs only in case is not read.
TEST(CIniFile, ReadsEveryEncodingWithWindowsRules) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string text =
        "; 芯片配置\r\n"
        "[ MCU ]\r\n"
        "  Name =  \"VX1234 芯片\"  \r\n"
        "Hex=0x1F\r\nOct=0o17\r\nBin=0b101\r\nNeg=-1\r\nJunk=  42abc\r\nEmpty=\r\nName=second ignored\r\n"
        "[mcu]\r\nLate=1\r\n";
    // The encoding's integer value goes into the file name, so each encoding gets its own file.
    for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Gbk}) {
        CIniFile ini(write(dir.path() + "/e" + std::to_string(static_cast<int>(enc)) + ".ini", encodeText(text, enc)));
        SCOPED_TRACE(static_cast<int>(enc));
        // Worked values: "0x1F" gives 31, "0o17" 15 and "0b101" 5. "  42abc" keeps its leading
        // digits as 42. An empty value and a missing key give the default 7. "Late" sits only in
        // the second [mcu] section, so it also reads as 7.
        struct IntCase {
            const char* key;
            int expected;
        } ints[] = {{"hex", 31}, {"OCT", 15}, {"bin", 5}, {"neg", -1}, {"junk", 42}, {"empty", 7}, {"missing", 7},
                    {"late", 7}};
        for (const auto& c : ints) EXPECT_EQ(ini.GetInt("mcu", c.key, 7), c.expected) << c.key;
        // "Name" is found as "NAME" in section "Mcu". The outer spaces and quotes are dropped and
        // the inner space stays, and the later "Name=second ignored" loses to the first.
        EXPECT_EQ(ini.GetString("Mcu", "NAME", "d"), "VX1234 芯片");
        EXPECT_EQ(ini.GetString("other", "Name", "d"), "d");
        // The list holds the first section's name once, with the spaces inside its brackets
        // trimmed and its case kept.
        EXPECT_EQ(ini.ReadSectionNameList(), (std::vector<std::string>{"MCU"}));
        EXPECT_TRUE(ini.GetSectionNames("MCU"));
        // Unlike the getters, the presence checks compare section and key names exactly, so "mcu"
        // and "HEX" are not found.
        EXPECT_FALSE(ini.GetSectionNames("mcu")) << "the name test is exact";
        EXPECT_TRUE(ini.GetKeyNames("mcu", "Hex"));
        EXPECT_FALSE(ini.GetKeyNames("mcu", "HEX"));
    }
}

// Each edit writes the file back at once and keeps the UTF-16LE BOM encoding, the comments and the
// blank lines. An edited key loses the spaces around its "=", a new key goes after the last key of
// its section, and a new section is added after a blank line at the end.
TEST(CIniFile, WritesKeepTheRestOfTheFileAndItsEncoding) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string original = "; keep me\r\n[A]\r\nx = 1\r\n; inner\r\ny=2\r\n\r\n[B]\r\nz=3\r\n";
    const std::string path = write(dir.path() + "/w.ini", encodeText(original, TextEncoding::Utf16LeBom));
    CIniFile ini(path);
    // Section "a" and key "X" match "[A]" and "x" ignoring case, so the existing line is replaced
    // rather than a new section being added.
    EXPECT_TRUE(ini.WriteString("a", "X", "10"));
    ini.WriteInt("B", "n", -5);
    // WriteBool stores true as "1"; section C does not exist yet, so it is appended.
    ini.WriteBool("C", "on", true);
    // Deleting y removes only its line; the comment above it and the blank line below it stay.
    EXPECT_TRUE(ini.DeleteKey("A", "y"));
    const auto decoded = decodeText(readFile(path).value());
    EXPECT_EQ(decoded.encoding, TextEncoding::Utf16LeBom);
    EXPECT_EQ(decoded.utf8, "; keep me\r\n[A]\r\nx=10\r\n; inner\r\n\r\n[B]\r\nz=3\r\nn=-5\r\n\r\n[C]\r\non=1\r\n");
    // ClearSection keeps the "[B]" header but removes its keys, which is why B is still found and
    // still listed below.
    ini.ClearSection("B");
    EXPECT_TRUE(ini.GetSectionNames("B"));
    EXPECT_TRUE(ini.ReadKeyNameList("B").empty());
    EXPECT_TRUE(ini.DeleteSection("C"));
    EXPECT_EQ(ini.ReadSectionNameList(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(ini.Flush());

    // A file that cannot be replaced reports the failed write.
    CIniFile nowhere(dir.path() + "/no/such/folder/x.ini");
    EXPECT_FALSE(nowhere.WriteString("S", "k", "v"));
}

// Relative names resolve against the program folder, and a backslash counts as a folder separator.
// The constructor creates a missing file empty. OpenFile on a missing file fails, creates nothing
// and leaves the object returning defaults.
TEST(CIniFile, PathsAreTakenAgainstTheProgramFolder) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    ScopedExeDir exe(dir.path());
    EXPECT_EQ(GetModuleDir(), dir.path());

    CIniFile created("setting.ini");
    EXPECT_EQ(created.GetFileName(), dir.path() + "/setting.ini");
    EXPECT_EQ(readFile(dir.path() + "/setting.ini").value(), "") << "SetFileName creates a missing file empty";

    makeDirectories(dir.path() + "/DEV");
    // The DEV folder is made first; the name with a backslash then resolves to DEV/Mcu.ini under
    // the program folder.
    CIniFile windowsStyle("DEV\\Mcu.ini");
    EXPECT_EQ(windowsStyle.GetFileName(), dir.path() + "/DEV/Mcu.ini");

    CIniFile opened;
    EXPECT_FALSE(opened.OpenFile("DEV/missing.ini"));
    EXPECT_FALSE(fileExists(dir.path() + "/DEV/missing.ini")) << "OpenFile creates nothing";
    EXPECT_EQ(opened.GetInt("S", "k", 3), 3);

    const std::string absolute = write(dir.path() + "/abs.ini", "[S]\nk=9\n");
    // An absolute path is taken as it stands and replaces the name of the earlier failed open.
    EXPECT_TRUE(opened.OpenFile(absolute));
    EXPECT_EQ(opened.GetFileName(), absolute);
    EXPECT_EQ(opened.GetInt("S", "k", 3), 9);

    opened.WriteString("S", "k", "10");
    // EraseFile leaves the file in place but empty, dropping the k=10 just written.
    opened.EraseFile();
    EXPECT_EQ(readFile(absolute).value(), "");
}

TEST(CIniFile, TypedValuesAndTimes) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    // TZ is set to UTC and tzset re-reads it, so the epoch numbers below do not depend on the
    // machine's zone.
    ScopedEnv tz("TZ", "UTC");
    ::tzset();
    CIniFile ini(write(dir.path() + "/t.ini",
                       "[T]\nint=123\nintNeg= -45x\nintWord=abc\nd=2.5\ndWord=x\n"
                       "dt=2024-05-06 07:08:09\nnoColon=2024-05-06 07\noneDash=2024-05\n"
                       "badMonth=2024-13-01 00:00:00\nt=12:30:45\nt24=24:00:00\ntNoColon=12:30\n"));
    const std::time_t def = 4242;
    // GetIntText reads a leading number and stops at the first non-digit: " -45x" gives -45 and
    // "abc" gives 0. Only a missing key gives the default 5.
    EXPECT_EQ(ini.GetIntText("T", "int", 5), 123);
    EXPECT_EQ(ini.GetIntText("T", "intNeg", 5), -45);
    EXPECT_EQ(ini.GetIntText("T", "intWord", 5), 0);
    EXPECT_EQ(ini.GetIntText("T", "missing", 5), 5);
    EXPECT_DOUBLE_EQ(ini.GetDouble("T", "d", 1.0), 2.5);
    // As with GetIntText, a value that is not a number reads as 0.0, and only a missing key yields
    // the default.
    EXPECT_DOUBLE_EQ(ini.GetDouble("T", "dWord", 1.0), 0.0);
    EXPECT_DOUBLE_EQ(ini.GetDouble("T", "missing", 1.0), 1.0);
    EXPECT_FLOAT_EQ(ini.GetFloat("T", "d", 1.0f), 2.5f);

    EXPECT_EQ(ini.GetDateTime("T", "dt", def), 1714979289);  // 2024-05-06 07:08:09 UTC
    // A time part without a colon is dropped and the date reads as its midnight: 1714979289 minus
    // 7·3600 + 8·60 + 9 = 25689 seconds is 1714953600.
    EXPECT_EQ(ini.GetDateTime("T", "noColon", def), 1714953600);  // midnight of that day
    // A date with one dash and a date with month 13 both fall back to the default 4242.
    EXPECT_EQ(ini.GetDateTime("T", "oneDash", def), def);
    EXPECT_EQ(ini.GetDateTime("T", "badMonth", def), def);
    EXPECT_EQ(ini.GetDateTime("T", "missing", def), def);
    EXPECT_EQ(ini.GetTime("T", "t", def), 315577845);  // 1980-01-01 12:30:45 UTC
    // 24:00:00 and a time without seconds are both refused and give the default.
    EXPECT_EQ(ini.GetTime("T", "t24", def), def);
    EXPECT_EQ(ini.GetTime("T", "tNoColon", def), def);

    // What the writers write, the readers read back.
    ini.WriteDouble("W", "d", 0.1);
    // Doubles and floats are written with six decimals, so 0.1 is stored as "0.100000".
    EXPECT_EQ(ini.GetString("W", "d", ""), "0.100000");
    ini.WriteFloat("W", "f", 1.5f);
    EXPECT_EQ(ini.GetString("W", "f", ""), "1.500000");
    ini.WriteDateTime("W", "dt", 1714979289);
    EXPECT_EQ(ini.GetString("W", "dt", ""), "2024-05-06 07:08:09");
    EXPECT_EQ(ini.GetDateTime("W", "dt", def), 1714979289);
    // WriteDate keeps only the date part, so reading it back loses the 25689 seconds past
    // midnight.
    ini.WriteDate("W", "date", 1714979289);
    EXPECT_EQ(ini.GetString("W", "date", ""), "2024-05-06");
    EXPECT_EQ(ini.GetDate("W", "date", def), 1714953600) << "a date alone reads as its midnight";
    ini.WriteTime("W", "time", 315577845);
    EXPECT_EQ(ini.GetTime("W", "time", def), 315577845);
    ini.WriteFlag("W", "flag", true);
    EXPECT_TRUE(ini.GetFlag("W", "flag", false));
    // GetBool on a missing key returns the default true, which compares equal to 1.
    EXPECT_EQ(ini.GetBool("W", "missing", true), 1);
}

// Lays out a program folder at <temp>/bin and a private TMP root at <temp>/tmp. It installs the
// key twice: as a CipherKey for sealing test files, and as bin/DEV.key for CIniFile to find.
// Members are destroyed in reverse order, so the program-folder and TMP overrides are undone
// before the temporary folder goes.
class DeviceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.valid());
        tmpRoot_ = dir_.path() + "/tmp";
        // The TMP root is created with mode 0700 before TMP points at it.
        ASSERT_TRUE(makeDirectories(tmpRoot_, 0700));
        // The optionals let the environment and program-folder overrides be built here, after the
        // folders they name exist.
        tmp_.emplace("TMP", tmpRoot_);
        exe_.emplace(dir_.path() + "/bin");
        // The 64-character key text must parse; the same text, followed by a newline, becomes the
        // installed key file.
        key_ = *encryption::parseKeyText(std::string(64, 'a'));
        write(dir_.path() + "/bin/DEV.key", std::string(64, 'a') + "\n");
    }

    // Enciphers the plain text with key_ and writes it under the program folder; value() throws if
    // enciphering fails.
    std::string seal(const std::string& relative, std::string_view plain) {
        return write(dir_.path() + "/bin/" + relative, encryption::encipher(plain, key_).value());
    }

    // Nothing deciphered may be left in the private temp folder.
    std::vector<std::string> leftovers() const {
        // With no private temp folder the result holds one marker entry, so an emptiness check
        // fails instead of passing.
        const auto folder = privateTempFolder();
        return folder ? listDirectorySorted(*folder) : std::vector<std::string>{"<no folder>"};
    }

    ScopedTempDir dir_;
    std::string tmpRoot_;
    std::optional<ScopedEnv> tmp_;
    std::optional<ScopedExeDir> exe_;
    encryption::CipherKey key_{};
};

// Opening "A1.dev" reads the sealed "A1.dll" beside it. The text is deciphered into memory,
// GetSourcePath names the .dll, and the temporary path lies under the TMP root, but no file is
// there afterwards, so DeleteTempFile has nothing to remove.
TEST_F(DeviceFileTest, DeciphersIntoMemoryAndLeavesNoCopy) {
    seal("DEV/FLASH/A1.dll", "[ROM]\r\nSIZE=0x2000\r\n[ISP]\r\nMCU_ID=A1\r\n");
    CIniFile ini;
    ASSERT_TRUE(ini.OpenFile("DEV\\FLASH\\A1.dev")) << ini.GetLastError();
    EXPECT_TRUE(ini.IsEnciphered());
    EXPECT_TRUE(ini.IsDeciphered());
    EXPECT_EQ(ini.GetSourcePath(), dir_.path() + "/bin/DEV/FLASH/A1.dll");
    EXPECT_EQ(ini.GetInt("rom", "size", 0), 0x2000);
    EXPECT_EQ(ini.GetString("ISP", "MCU_ID", ""), "A1");
    EXPECT_EQ(ini.ReadSectionNameList(), (std::vector<std::string>{"ROM", "ISP"}));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_NE(ini.GetTempPath().find(tmpRoot_), std::string::npos) << "the copy went to the private folder under TMP";
    EXPECT_FALSE(fileExists(ini.GetTempPath()));
    EXPECT_FALSE(ini.DeleteTempFile());

    // The device file is read-only: nothing is written beside the program.
    EXPECT_FALSE(ini.WriteString("ROM", "SIZE", "1"));
    EXPECT_FALSE(ini.DeleteKey("ROM", "SIZE"));
    // EraseFile neither creates the .dev name nor clears the text held in memory, as the read of
    // 0x2000 that follows shows.
    ini.EraseFile();
    EXPECT_FALSE(fileExists(dir_.path() + "/bin/DEV/FLASH/A1.dev"));
    EXPECT_EQ(ini.GetInt("rom", "size", 0), 0x2000);

    // A copy keeps the text.
    const CIniFile copy = ini;
    EXPECT_EQ(copy.GetInt("ROM", "SIZE", 0), 0x2000);

    // Opening a plain file afterwards reads that file in place.
    const std::string plain = write(dir_.path() + "/bin/DEV/ARM/B.ini", "[ROM]\nSIZE=5\n");
    // Reopening with a plain path drops the deciphered state and reads 5 from the new file.
    ASSERT_TRUE(ini.OpenFile(plain));
    EXPECT_FALSE(ini.IsDeciphered());
    EXPECT_EQ(ini.GetInt("ROM", "SIZE", 0), 5);
}

// Only a file name ending in lower-case ".dev" maps to a sealed ".dll"; a folder whose name
// contains ".dev" does not change the mapping.
TEST_F(DeviceFileTest, OnlyTheExactExtensionIsDeciphered) {
    // ".DEV" and ".devices" folders are plain files read in place.
    write(dir_.path() + "/bin/DEV/FLASH/A1.DEV", "[ROM]\nSIZE=7\n");
    write(dir_.path() + "/bin/my.devices/x.ini", "[ROM]\nSIZE=8\n");
    write(dir_.path() + "/bin/my.dev.d/y.dev.ini", "[ROM]\nSIZE=9\n");
    struct Case {
        const char* path;
        int size;
    } cases[] = {{"DEV/FLASH/A1.DEV", 7}, {"my.devices/x.ini", 8}, {"my.dev.d/y.dev.ini", 9}};
    for (const auto& c : cases) {
        CIniFile ini;
        EXPECT_TRUE(ini.OpenFile(c.path)) << c.path;
        EXPECT_FALSE(ini.IsEnciphered()) << c.path;
        EXPECT_EQ(ini.GetInt("ROM", "SIZE", 0), c.size) << c.path;
    }
    // The sealed name replaces only the extension of the file name.
    seal("my.dev.d/z.dll", "[ROM]\nSIZE=10\n");
    CIniFile ini;
    ASSERT_TRUE(ini.OpenFile("my.dev.d/z.dev")) << ini.GetLastError();
    EXPECT_EQ(ini.GetSourcePath(), dir_.path() + "/bin/my.dev.d/z.dll");
    EXPECT_EQ(ini.GetInt("ROM", "SIZE", 0), 10);
}

TEST_F(DeviceFileTest, FailuresAreReportedGiveDefaultsAndLeaveNoCopy) {
    const std::string sealed = seal("DEV/FLASH/T.dll", "[ROM]\nSIZE=0x2000\n");
    std::string damaged = readFile(sealed).value();
    // XOR with 0x10 flips one bit of the middle byte and keeps the file's length.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    write(sealed, damaged);
    write(dir_.path() + "/bin/DEV/FLASH/Plain.dll", "[ROM]\nSIZE=0x2000\n");

    for (const char* name : {"DEV/FLASH/T.dev", "DEV/FLASH/Missing.dev", "DEV/FLASH/Plain.dev"}) {
        CIniFile ini;
        EXPECT_FALSE(ini.OpenFile(name)) << name;
        EXPECT_FALSE(ini.GetLastError().empty()) << name;
        EXPECT_EQ(ini.GetFileName(), "");
        EXPECT_EQ(ini.GetInt("ROM", "SIZE", 0x4000), 0x4000) << name;
        EXPECT_EQ(ini.GetString("ROM", "SIZE", "d"), "d") << name;
        EXPECT_TRUE(ini.ReadSectionNameList().empty());
        EXPECT_FALSE(ini.WriteString("ROM", "SIZE", "1"));
        EXPECT_TRUE(leftovers().empty()) << name;
    }

    // A wrong key fails the same way.
    seal("DEV/FLASH/K.dll", "[ROM]\nSIZE=1\n");
    // The installed key file is overwritten with a different 64-character key, without a trailing
    // newline.
    write(dir_.path() + "/bin/DEV.key", std::string(64, 'b'));
    CIniFile ini;
    EXPECT_FALSE(ini.OpenFile("DEV/FLASH/K.dev"));
    EXPECT_TRUE(leftovers().empty());

    // The environment overrides the installed key.
    const std::string other = write(dir_.path() + "/other.key", std::string(64, 'a'));
    // The variable named by kKeyFileVariable points at a file holding the right key, also without
    // a newline. The same object that just failed now opens the file.
    ScopedEnv keyEnv(encryption::kKeyFileVariable, other);
    EXPECT_TRUE(ini.OpenFile("DEV/FLASH/K.dev")) << ini.GetLastError();
    EXPECT_EQ(ini.GetInt("ROM", "SIZE", 0), 1);
    EXPECT_TRUE(leftovers().empty());
}

// OpenInPlace reads an OTP or MTP ".dev" file as plain text and ignores a sealed ".dll" of the
// same name, so OptNum reads 3, not 9. OpenFile reads an ARM ".ini" plainly and deciphers a Flash
// ".dev". GetFileName reports the name as asked for in every case, not the sealed source.
TEST_F(DeviceFileTest, DeviceFilesOpenAsTheirFamilyStoresThem) {
    // OTP and MTP device files are plain text under the ".dev" name; a sealed
    // file of the same name beside one is never looked at.
    write(dir_.path() + "/bin/DEV/OTP/CH_DEV/P1.dev", "[OTPOption]\nOptNum=3\n[Package]\nName=SOP8\n");
    seal("DEV/OTP/CH_DEV/P1.dll", "[OTPOption]\nOptNum=9\n");
    write(dir_.path() + "/bin/DEV/MTP/M1.dev", "[MCU]\nSize=0x800\n");
    // "SIZE =0x10000" has a space before the "=", which the key lookup trims.
    write(dir_.path() + "/bin/DEV/ARM/A1.ini", "[ROM]\nSIZE =0x10000\n");
    seal("DEV/FLASH/F1.dll", "[ROM]\nSIZE=0x2000\n");
    // OTP and MTP read theirs in place, ARM and RISC-V theirs plainly, Flash
    // deciphers its sealed ones.
    struct Case {
        bool inPlace;
        const char* path;
        const char* section;
        const char* key;
        int value;
        bool deciphered;
    } cases[] = {
        {true, "DEV/OTP/CH_DEV/P1.dev", "OTPOption", "OptNum", 3, false},
        {true, "DEV/MTP/M1.dev", "MCU", "Size", 0x800, false},
        {false, "DEV/ARM/A1.ini", "ROM", "SIZE", 0x10000, false},
        {false, "DEV/FLASH/F1.dev", "ROM", "SIZE", 0x2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CIniFile ini;
        // inPlace picks between the two open calls; the error text is printed if the open fails.
        ASSERT_TRUE(c.inPlace ? ini.OpenInPlace(c.path) : ini.OpenFile(c.path)) << ini.GetLastError();
        EXPECT_EQ(ini.GetInt(c.section, c.key, -1), c.value);
        EXPECT_EQ(ini.GetFileName(), dir_.path() + "/bin/" + c.path);
        EXPECT_EQ(ini.IsDeciphered(), c.deciphered);
        EXPECT_TRUE(leftovers().empty());
    }

    // Read in place means read-only: the shipped file keeps its bytes.
    CIniFile otp;
    ASSERT_TRUE(otp.OpenInPlace("DEV/OTP/CH_DEV/P1.dev"));
    EXPECT_EQ(otp.GetString("Package", "Name", ""), "SOP8");
    EXPECT_EQ(otp.ReadSectionNameList(), (std::vector<std::string>{"OTPOption", "Package"}));
    // A file opened in place refuses writes and section deletion, and EraseFile leaves its bytes
    // as they were.
    EXPECT_FALSE(otp.WriteString("OTPOption", "OptNum", "4"));
    EXPECT_FALSE(otp.DeleteSection("Package"));
    otp.EraseFile();
    EXPECT_EQ(readFile(dir_.path() + "/bin/DEV/OTP/CH_DEV/P1.dev").value(),
              "[OTPOption]\nOptNum=3\n[Package]\nName=SOP8\n");
}

// OpenInPlace on a missing file fails with the path in its error text and gives defaults. Writes
// are refused, and EraseFile creates neither the .dev file nor a .dll beside it.
TEST_F(DeviceFileTest, AMissingDeviceFileReadInPlaceIsAFailureAndStaysMissing) {
    {
        const std::string path = dir_.path() + "/bin/DEV/OTP/CH_DEV/Gone.dev";
        CIniFile ini;
        EXPECT_FALSE(ini.OpenInPlace(path));
        EXPECT_NE(ini.GetLastError().find(path), std::string::npos) << ini.GetLastError();
        EXPECT_EQ(ini.GetInt("OTPOption", "OptNum", 5), 5);
        EXPECT_EQ(ini.GetString("Package", "Name", "d"), "d");
        EXPECT_FALSE(ini.WriteString("OTPOption", "OptNum", "1"));
        ini.EraseFile();
        EXPECT_FALSE(fileExists(path));
        EXPECT_FALSE(fileExists(dir_.path() + "/bin/DEV/OTP/CH_DEV/Gone.dll"));
    }
}
