// The writer stand-in, loaded as the configuration compiler loads it; what
// it writes is opened by the OTP and MTP burners of the programmer.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/text_encoding.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "codegen/lumaro/lumaro.h"

namespace quenlor::lumaro {
namespace {

class LumaroTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.valid());
        library = ::dlopen(LUMARO_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(library, nullptr) << ::dlerror();
        save = reinterpret_cast<SaveHFileFunction>(::dlsym(library, kSaveHFileSymbol));
        ASSERT_NE(save, nullptr);
        for (size_t w = 0; w < image.size() / 2; ++w) {
            const uint16_t word = w < 0x1000 ? static_cast<uint16_t>((0x0123 + w * 7) & 0x3FFF) : 0x3FFF;
            image[2 * w] = static_cast<uint8_t>(word);
            image[2 * w + 1] = static_cast<uint8_t>(word >> 8);
        }
        for (uint16_t n = 0; n < kConfigWords; ++n) config[n] = static_cast<uint16_t>(0x3F00 | n << 4 | n);
        window.chips[kBurnerOtp] = {"VX16P508", "VX16P1604", "QN14F02"};
        window.chips[kBurnerMtp] = {"VX18M1620", "VX18M3208"};
    }
    void TearDown() override {
        if (library) ::dlclose(library);
    }

    bool write(const std::string& chip, const std::string& path, int32_t mtp) {
        return save(utf8ToUtf16(QUENLOR_DEV_DIR).c_str(), utf8ToUtf16(path).c_str(), utf8ToUtf16(chip).c_str(),
                    image.data(), config.data(), mtp);
    }
    uint16_t imageWord(size_t w) const { return static_cast<uint16_t>(image[2 * w] | image[2 * w + 1] << 8); }
    template <typename Burner>
    std::unique_ptr<Burner> burner(const std::string& chip) {
        auto b = std::make_unique<Burner>(profile);
        b->m_language = 1033;
        b->m_pMainWnd = &window;
        b->m_strChipName = chip;
        EXPECT_TRUE(b->LoadConfig(QUENLOR_DEV_DIR, true));
        return b;
    }
    // The code words and the option words the writer was given, as the
    // opened file holds them. The code CRC keeps the low bytes of option
    // words 0x2008 and 0x2009, as every burn file does; an MTP chip's view
    // puts the plain code CRC into its CRC word `crcWord`.
    void expectImageAndOptions(COtpBurner& b, size_t words, std::optional<uint32_t> crcWord = std::nullopt) {
        EXPECT_EQ(b.Head().head.codeSize.get(), words);
        for (size_t w = 0; w < words; ++w)
            if (b.CodeImage()[w] != imageWord(w)) return ADD_FAILURE() << "code word " << w;
        for (uint32_t n = 0; n < kConfigWords; ++n) {
            const uint16_t got = b.Head().OptionWord(kOtpOptionBase + n).value_or(0);
            if (n == 8 || n == 9) {
                EXPECT_EQ(got >> 8, config[n] >> 8) << n;
            } else if (n == crcWord) {
                EXPECT_EQ(got, crc16Xmodem(std::span<const uint8_t>(image.data(), 2 * words))) << n;
            } else {
                EXPECT_EQ(got, config[n]) << n;
            }
        }
    }

    ScopedTempDir dir;
    ScopedEnv configHome{"XDG_CONFIG_HOME", joinPath(dir.path(), "config")};
    ProfileStore profile{kCompanyKey, "vx-programmer", joinPath(dir.path(), "config")};
    FakeMainWindowServices window;
    void* library = nullptr;
    SaveHFileFunction save = nullptr;
    std::array<uint8_t, kImageBytes> image{};
    std::array<uint16_t, kConfigWords> config{};
};

TEST_F(LumaroTest, TheOtpFileOpensInTheOtpBurner) {
    const std::string path = joinPath(dir.path(), "example.vx");
    ASSERT_TRUE(write("QN14F02", path, 0));
    auto otp = burner<COtpBurner>("VX16P508");
    ASSERT_TRUE(otp->OpenProject(path));
    EXPECT_EQ(otp->m_strChipName, "QN14F02");
    EXPECT_EQ(otp->Head().head.version, 32);
    expectImageAndOptions(*otp, 0x800);
    // The file's own CRCs hold: writing it again gives the same bytes.
    const std::string again = joinPath(dir.path(), "again.vx");
    ASSERT_TRUE(otp->WriteBurnFile(again));
    EXPECT_EQ(readFile(again), readFile(path));
}

TEST_F(LumaroTest, TheMtpFileOpensInTheMtpBurner) {
    const std::string path = joinPath(dir.path(), "example.vx");
    ASSERT_TRUE(write("VX18M1620", path, 1));
    auto mtp = burner<CMtpBurner>("VX18M3208");
    ASSERT_TRUE(mtp->OpenProject(path));
    EXPECT_EQ(mtp->m_strChipName, "VX18M1620");
    expectImageAndOptions(*mtp, 0x1000, 10);  // [CRC] code=0x200A
    for (uint32_t n = 0; n < kConfigWords; ++n) EXPECT_EQ(mtp->OptionArea().Word(n), config[n]) << n;
}

// The writer's bytes are the burners' own: a burner of the chip's family,
// reset to a new project of the chip, given the same image and words,
// writes the same file.
TEST_F(LumaroTest, WritesWhatTheBurnerWrites) {
    const struct {
        const char* chip;
        int32_t mtp;
    } cases[] = {{"QN14F02", 0}, {"VX16P508", 0}, {"VX18M1620", 1}, {"VX18M3208", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        const std::string written = joinPath(dir.path(), std::string(c.chip) + ".lumaro.vx");
        ASSERT_TRUE(write(c.chip, written, c.mtp));

        std::unique_ptr<COtpBurner> b = c.mtp ? std::unique_ptr<COtpBurner>(burner<CMtpBurner>(c.chip))
                                              : std::unique_ptr<COtpBurner>(burner<COtpBurner>(c.chip));
        ASSERT_EQ(b->ResetConfig(0), 1);
        std::vector<uint16_t>& code = b->CodeImage();
        const size_t words = std::min<size_t>({b->Head().head.codeSize.get(), code.size(), kImageBytes / 2});
        for (size_t w = 0; w < words; ++w) code[w] = imageWord(w);
        for (uint32_t n = 0; n < kConfigWords; ++n) b->Head().SetOptionWord(kOtpOptionBase + n, config[n]);
        if (c.mtp)
            for (uint32_t n = 0; n < kConfigWords; ++n) static_cast<CMtpBurner&>(*b).OptionArea().SetWord(n, config[n]);
        const std::string own = joinPath(dir.path(), std::string(c.chip) + ".burner.vx");
        ASSERT_TRUE(b->WriteBurnFile(own));
        const std::optional<std::string> bytes = readFile(written);
        ASSERT_TRUE(bytes && !bytes->empty());
        EXPECT_TRUE(bytes == readFile(own));
    }
}

// Nothing is written when the call cannot be served; the recording switch
// writes the arguments beside the output, and only when it is set.
TEST_F(LumaroTest, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::string chip;
        std::string path;
        int32_t mtp;
    };
    const std::string path = joinPath(dir.path(), "x.vx");
    const Case cases[] = {
        {"no device file", "QN99", path, 0},
        {"an OTP chip as MTP", "QN14F02", path, 1},
        {"MTP flag 2", "QN14F02", path, 2},
        {"a chip name with a folder", "../OTP/CH_DEV/QN14F02", path, 0},
        {"an output folder that is not there", "QN14F02", joinPath(dir.path(), "none/x.vx"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(write(c.chip, c.path, c.mtp));
        EXPECT_FALSE(fileExists(c.path));
        EXPECT_FALSE(fileExists(c.path + ".args"));
    }
    EXPECT_FALSE(save(nullptr, u"x", u"QN14F02", image.data(), config.data(), 0));

    ScopedEnv record{kRecordVariable, "1"};
    ASSERT_TRUE(write("QN14F02", path, 0));
    const std::string args = readFile(path + ".args").value_or("");
    EXPECT_NE(args.find("device=" + std::string(QUENLOR_DEV_DIR) + "\n"), std::string::npos) << args;
    EXPECT_NE(args.find("chip=QN14F02\nmtp=0\nconfig=3F00 3F11 3F22 3F33"), std::string::npos) << args;
    EXPECT_NE(args.find("\nimage=2301"), std::string::npos);
}

}  // namespace
}  // namespace quenlor::lumaro
