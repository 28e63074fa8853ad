// An OTP chip read back through the simulated programmer, and the service
// mode's access code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/burners/otp/tests/otp_test_fixture.h"
#include "programmer/core/log_output.h"
#include "programmer/core/service_access_code.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using Transfers = std::vector<sim::OtpTransfer>;

// Counts every match of `word` in `text`, overlapping ones included, because each search restarts
// one character after the last hit; for example, "aa" in "aaa" counts 2.
size_t count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Formats into a fixed 256-byte buffer; snprintf truncates longer output and always terminates it,
// so a result never exceeds 255 characters.
template <typename... Args>
std::string f(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// What the memory view shows after a read, built from the read's formats.
std::string readReport(const std::vector<uint16_t>& options, const std::vector<uint16_t>& code, bool chinese) {
    // `options` must hold at least 16 words, since indexes 0 through 15 are read; `code` may be
    // any length, including empty.
    std::string text = "OPTION:\r\n";
    // Each option row is labelled with its address 0x2000 + n; for example, n = 8 with word 0x3F34
    // gives "2008: 0x3F34".
    for (size_t n = 0; n < 16; ++n) text += f("%04X: 0x%04X\r\n", unsigned(0x2000 + n), unsigned{options[n]});
    std::vector<uint8_t> bytes;
    // Words are laid out little-endian for the checksum: 0x1234 contributes 0x34 and then 0x12.
    for (uint16_t w : code) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    // Only the low bytes count: options[9] = 0x0012 and options[8] = 0x3F34 give 0x12 << 8 | 0x34
    // = 0x1234.
    const unsigned signature = (options[9] & 0xFF) << 8 | (options[8] & 0xFF);
    // The English lines print six hex digits and the Chinese lines four, both from the same
    // CRC-16/XMODEM of the code bytes.
    text += "\r\n" + f(chinese ? "代码校验和：0x%04X" : "Code checksum: 0x%06X", unsigned{crc16Xmodem(bytes)}) + "\r\n";
    text += f(chinese ? "芯片特征码：0x%04X" : "Chip signature: 0x%06X", signature) + "\r\n";
    text += f(chinese ? "FT特征码：0x%04X" : "FT signature: 0x%06X", unsigned{options[14]}) + "\r\n";
    text += f(chinese ? "CP特征码：0x%04X" : "CP signature: 0x%06X", unsigned{options[15]});
    // The first CRLF ends the CP line, which has none of its own, so three empty lines come before
    // "CODE:".
    text += "\r\n\r\n\r\n\r\nCODE:\r\n";
    // Rows hold eight words and are labelled by word index in lowercase hex: 40 words give rows
    // 0x0000 through 0x0020, the last one full, while 3 words give a single short row.
    for (size_t row = 0; row < code.size(); row += 8) {
        text += f("0x%04x ", unsigned(row));
        // Every word, the last in a row included, is four uppercase hex digits followed by two
        // spaces.
        for (size_t i = row; i < std::min(row + 8, code.size()); ++i) text += f("%.4X  ", unsigned{code[i]});
        text += "\r\n";
    }
    return text;
}

class OtpReadBackTest : public testing_otp::OtpTestBase {
protected:
    // The burner is closed and the backend released before the base fixture's own cleanup runs.
    void TearDown() override {
        disconnect();
        OtpTestBase::TearDown();
    }

    // A connected burner for the shipped 14-bit chip whose code is `words`
    // long; the chip in the socket takes the device file's power-on bytes.
    void connect(uint16_t words = 40) {
        // Dropping any earlier burner first lets a test call connect again, for example after
        // swapping in a fresh handler_.
        disconnect();
        programmer_ = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "P1", &clock_);
        programmer_->addHandler(handler_);
        // The journal is what codeReads and requests() inspect; tests clear it to scope the
        // traffic to one operation.
        programmer_->keepJournal();
        backend_ = std::make_unique<corvix::ScopedBackend>(corvix::makeSimulatedBackend(programmer_));
        burner_ = std::make_unique<COtpBurner>(*profile_);
        // 1033 selects the English texts the tests compare against; 2052 selects the Chinese ones.
        burner_->m_language = 1033;
        burner_->m_pMainWnd = &window_;
        burner_->m_device = DeviceSelection::fromIndex(0);
        burner_->m_strChipName = "VX16P508";
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true));
        // The code size and image are overridden after LoadConfig, so the loaded device file does
        // not replace them.
        burner_->Head().head.codeSize.set(words);
        // Word i holds 0x0100 + 5i, so word 0 is 0x0100 and word 39 is 0x01C3.
        for (uint16_t i = 0; i < words; ++i) burner_->CodeImage()[i] = static_cast<uint16_t>(0x0100 + i * 5);
        // The count of 3 pairs with the three busy status answers that AReadShowsTheBurnedChip
        // counts.
        handler_->setSocketChip(burner_->PowerOnBytes(), 3);
        // The three calls short-circuit in order, so a failed Open skips Choice and Connect.
        ASSERT_TRUE(burner_->Open() && burner_->Choice(burner_->ChoiceFamily()) && burner_->Connect());
    }
    void disconnect() {
        // The burner is closed and destroyed before the backend it talks through is released.
        if (burner_) burner_->Close();
        burner_.reset();
        backend_.reset();
    }
    // Burns the burner's job into the chip, then forgets what it logged.
    void burn() {
        // On failure the whole log history is printed with the assertion.
        ASSERT_TRUE(burner_->AutoProgram()) << log_.history;
        // The burn's traffic, log and window state are wiped so that the later read's checks see
        // only the read.
        programmer_->clearJournal();
        log_.content.clear();
        log_.history.clear();
        clearWindow();
    }
    // The log without its time stamp (one line).
    std::string logged() const { return log_.content.size() > 9 ? log_.content.substr(9) : log_.content; }
    void clearWindow() {
        window_.resultStates.clear();
        window_.memoryText.clear();
        window_.optionViews.clear();
        window_.messages.clear();
        window_.titleResets = 0;
        // checksums are not reset here; none of this file's checks read them.
        window_.progressRange = window_.progressPos = 0;
    }
    // Keeps only the memory transfers with command 0x16, the command both the code reads and the
    // option reads use in the expected list.
    Transfers codeReads() const {
        Transfers out;
        for (const auto& t : sim::otpMemoryTraffic(programmer_->journal()))
            if (t.command == 0x16) out.push_back(t);
        return out;
    }

    FakeMainWindowServices window_;
    ScopedFakeSettingsDialogs dialogs_;
    // Shared with the programmer through addHandler; a test that replaces it must call connect
    // afterwards so that the new one is attached.
    std::shared_ptr<sim::OtpPacketHandler> handler_ = std::make_shared<sim::OtpPacketHandler>();
    std::shared_ptr<sim::SimulatedProgrammer> programmer_;
    std::unique_ptr<corvix::ScopedBackend> backend_;
    std::unique_ptr<COtpBurner> burner_;
};

// A chip burned from the burner's job reads back with the job's code and the
// option words its masks programmed; in service mode the option view gets
// them, in R&D mode it does not.
TEST_F(OtpReadBackTest, AReadShowsTheBurnedChip) {
    connect();
    burn();
    const OtpHeadBlock job = burner_->Head();
    std::vector<uint16_t> options(16);
    for (uint32_t n = 0; n < 16; ++n)
        options[n] = job.OptionUsed(0x2000 + n) ? *job.OptionWord(0x2000 + n) : 0xFFFF;
    // The first 40 words match connect's default code size.
    const std::vector<uint16_t> code(burner_->CodeImage().begin(), burner_->CodeImage().begin() + 40);

    // The same read runs in both modes; only the option view differs between them.
    for (int mode : {kModeService, kModeRnd}) {
        SCOPED_TRACE(mode);
        burner_->SetModeValue(mode);
        clearWindow();
        log_.content.clear();
        programmer_->clearJournal();
        // Filling with 0x5555 ensures that a matching word was really read, and that word 40 being
        // 0 comes from the clearing, not from stale data.
        std::fill(burner_->ReadBackImage().begin(), burner_->ReadBackImage().end(), uint16_t{0x5555});
        ASSERT_TRUE(burner_->Read(0, nullptr, 0, 0)) << log_.content;
        EXPECT_EQ(logged(), "Read firmware version: LINK_V1.0.0.");
        EXPECT_EQ(window_.memoryText, readReport(options, code, false));
        EXPECT_EQ(window_.titleResets, 1);
        EXPECT_EQ(window_.resultStates.front(), kResultWait);
        // The read's progress ends at the full range it set.
        EXPECT_EQ(window_.progressRange, 3);
        EXPECT_EQ(window_.progressPos, 3);
        // Whole requests of 16 words, a short last one, then the options.
        EXPECT_EQ(codeReads(), (Transfers{{0x16, 0, 32}, {0x16, 16, 32}, {0x16, 32, 16}, {0x16, 0x2000, 32}}));
        EXPECT_TRUE(std::equal(code.begin(), code.end(), burner_->ReadBackImage().begin()));
        EXPECT_EQ(burner_->ReadBackImage()[40], 0) << "the rest of the read-back image is cleared";
        // The read leaves the chip unpowered.
        EXPECT_FALSE(handler_->powered());
        // Three busy answers and the ready one after power-on, one before power-off.
        const auto requests = programmer_->requests();
        // The second byte of a request is its command, and 0x04 is the status request.
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r[1] == 0x04; }), 5);
        const auto powerOn = handler_->lastPowerOn();
        EXPECT_TRUE(std::equal(burner_->PowerOnBytes().begin(), burner_->PowerOnBytes().end(), powerOn.begin()));
        ASSERT_FALSE(handler_->blocks().empty());
        // The last block the handler received begins with the first 32 bytes of the CIF data.
        EXPECT_TRUE(std::equal(burner_->Cif().begin(), burner_->Cif().begin() + 32, handler_->blocks().back().begin()));
        if (mode == kModeService) {
            ASSERT_EQ(window_.optionViews.size(), 1u);
            const OptionReadback& r = window_.optionViews[0];
            EXPECT_TRUE(std::equal(options.begin(), options.end(), r.optionWords.begin()));
            // In service mode the view gets 14-bit words, masked with 0x3FFF, together with the
            // device path and the open/short block.
            EXPECT_EQ(r.wordMask, 0x3FFF);
            EXPECT_EQ(r.devicePath, burner_->DeviceFilePath());
            EXPECT_EQ(r.openShortPins, burner_->OpenShortBlock().pins.get());
            EXPECT_TRUE(std::equal(r.packageBytes.begin(), r.packageBytes.end(), burner_->OpenShortBlock().values));
        } else {
            EXPECT_TRUE(window_.optionViews.empty());
        }
    }
    // The chip signature is the code CRC the masks burned into 0x2008 and 0x2009.
    ASSERT_EQ(job.trailer.optionMaskHigh & 0x03, 0x03);
    // The English format pads the CRC to six hex digits, as readReport does.
    const std::string signature = f("Chip signature: 0x%06X", unsigned{burner_->CalcCodeCrc()});
    EXPECT_NE(window_.memoryText.find(signature), std::string::npos);
}

TEST_F(OtpReadBackTest, TheChipSignatureTakesTheLowBytesOfTwoOptionWords) {
    // Every other option word is 0x3FFF; only words 8 and 9 feed the signature.
    std::vector<uint16_t> options(16, 0x3FFF);
    options[8] = 0x3F34;
    options[9] = 0x0012;
    const std::vector<uint16_t> code = {0x1111, 0x2222, 0x3333};
    for (bool chinese : {false, true}) {
        // 2052 selects the Chinese report and 1033 the English one; the same inputs must match
        // readReport in both languages.
        const std::string text = FormatReadReport(std::span<const uint16_t, 16>(options.data(), 16), code,
                                                  chinese ? 2052 : 1033);
        EXPECT_EQ(text, readReport(options, code, chinese));
        // 0x3F34's high byte is dropped: English shows 0x001234 and Chinese shows 0x1234.
        EXPECT_NE(text.find(chinese ? "芯片特征码：0x1234" : "Chip signature: 0x001234"), std::string::npos) << text;
    }
}

// Each failing step says so once and leaves FAIL; a failed read of words has
// no line of its own, the runner tells how the programmer failed.
TEST_F(OtpReadBackTest, AFailingStepEndsTheReadWithItsLine) {
    struct Case {
        const char* what;
        // Applied to the handler after connect, so the fault hits the read and not the connection.
        std::function<void(sim::OtpPacketHandler&)> spoil;
        const char* line;     // logged once; empty: none of the read's own
        const char* failure;  // the step failure for the runner; empty: none
        bool codeRead;        // a code read was asked
    };
    const Case cases[] = {
        {"feature block", [](auto& h) { h.addKnob({0x01, sim::OtpKnob::Kind::NoReply, 0, 4}); },
         "Failed to SendCmd(m_byFeature)!", "", false},
        {"power-on refused", [](auto& h) { h.setSocketChip(std::array<uint8_t, 5>{9, 9, 9, 9, 9}, 0); },
         "Failed to PowerOn!", "", false},
        {"never ready", [](auto& h) { h.setStatus(0); }, "Failed to GetStatus!", "", false},
        {"status unanswered", [](auto& h) { h.addKnob({0x04, sim::OtpKnob::Kind::NoReply, 0, 4}); },
         "Failed to GetStatus!", "", false},
        {"code read", [](auto& h) { h.addKnob({0x16, sim::OtpKnob::Kind::NoReply, 1}); }, "",
         "ReadCode failed", true},
        {"option read", [](auto& h) { h.addKnob({0x16, sim::OtpKnob::Kind::NoReply, 3}); }, "",
         "ReadCode failed", true},
        {"power-off", [](auto& h) { h.addKnob({0x21, sim::OtpKnob::Kind::WrongAck}); }, "Failed to PowerOff!", "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh handler per case keeps the knobs of one case from reaching the next; connect
        // attaches it.
        handler_ = std::make_shared<sim::OtpPacketHandler>();
        connect();
        c.spoil(*handler_);
        burner_->SetModeValue(kModeService);
        programmer_->clearJournal();
        clearWindow();
        log_.content.clear();
        EXPECT_FALSE(burner_->Read(0, nullptr, 0, 0));
        EXPECT_EQ(window_.resultStates.back(), kResultFail);
        EXPECT_TRUE(window_.optionViews.empty());
        EXPECT_TRUE(window_.memoryText.empty());
        // An empty `line` means the read is expected to log nothing of its own.
        if (*c.line) {
            EXPECT_EQ(count(log_.content, c.line), 1u) << log_.content;
        }
        // Cases without their own line must log no "Failed" at all; the runner reports those
        // failures through the step failure instead.
        EXPECT_EQ(count(log_.content, "Failed"), *c.line ? 1u : 0u) << log_.content;
        const std::optional<StepResult> failure = burner_->TakeStepFailure();
        // No step failure compares as the empty string, matching the cases that expect none.
        EXPECT_EQ(failure ? failure->text : "", c.failure);
        // Whether any 0x16 transfer went out shows how far the read got before it stopped.
        EXPECT_EQ(!codeReads().empty(), c.codeRead);
    }
}

TEST_F(OtpReadBackTest, WithoutTheCifFileNothingIsSent) {
    ScopedTempDir dev;
    // The shipped device directory is copied so that removing the CIF file leaves the shared one
    // intact.
    std::filesystem::copy(QUENLOR_DEV_DIR, dev.path(), std::filesystem::copy_options::recursive);
    // std::remove returns 0 only when the file was deleted.
    ASSERT_EQ(std::remove(joinPath(dev.path(), "OTP/CIF/VX16P508.cif").c_str()), 0);
    connect();
    // The burner is connected with the full directory, then reloaded from the copy that lacks the
    // CIF file.
    ASSERT_TRUE(burner_->LoadConfig(dev.path(), false));
    programmer_->clearJournal();
    EXPECT_FALSE(burner_->Read(0, nullptr, 0, 0));
    EXPECT_EQ(logged(), "Failed to read CIF file!");
    // The read must stop before any request reaches the programmer.
    EXPECT_TRUE(programmer_->requests().empty());
    EXPECT_EQ(window_.resultStates.back(), kResultFail);
}

// The access code through the prompt: this hour's code opens the service
// mode; a wrong one says so, a cancel or a prompt that cannot be shown
// refuses quietly, and a bad key file refuses with its line before asking.
// Neither the code nor what was typed reaches the log.
TEST_F(OtpReadBackTest, TheAccessCodeIsAskedThroughThePrompt) {
    // A fixed clock makes the current code the same for every case below.
    clock_.set(std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000)));
    connect();
    // The key file lives in the profile file's directory.
    const std::string keyPath = service_code::KeyFilePath(parentPath(profile_->filePath()));
    const std::optional<service_code::Key> key = service_code::LoadOrCreateKey(keyPath);
    ASSERT_TRUE(key);
    // The code the burner should accept at the fixed clock time.
    const std::string code = service_code::CurrentCode(*key, clock_.now());
    FakeSettingsDialogs& d = dialogs_.fake;
    struct Case {
        const char* what;
        int result;
        std::string typed;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"right", kDialogOk, code, true, ""},
        {"wrong", kDialogOk, code == "00000000" ? "11111111" : "00000000", false, "Wrong password!"},
        {"cancelled", kDialogCancel, code, false, ""},
        {"no dialog", kDialogFailed, code, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.messages.clear();
        d.calls.clear();
        d.result = c.result;
        d.otpTyped = c.typed;
        EXPECT_EQ(burner_->CheckModeAccessCode(), c.ok);
        // Each case, including the one where the dialog cannot be shown, asks through the prompt
        // exactly once.
        EXPECT_EQ(d.calls, std::vector<std::string>{"OtpPassword:Please input a password."});
        // Only the wrong code produces a message; a cancel or a failed dialog refuses silently.
        ASSERT_EQ(window_.messages.size(), *c.message ? 1u : 0u);
        if (*c.message) {
            EXPECT_EQ(window_.messages[0].text, c.message);
        }
    }
    burner_->m_language = 2052;
    d.result = kDialogOk;
    // With a dialog result of OK, "1" is wrong for the right code, so the Chinese error message
    // appears.
    d.otpTyped = "1";
    d.calls.clear();
    window_.messages.clear();
    EXPECT_FALSE(burner_->CheckModeAccessCode());
    EXPECT_EQ(d.calls, std::vector<std::string>{"OtpPassword:请输入密码。"});
    EXPECT_EQ(window_.messages.at(0).text, "密码错误！");

    // A malformed key file: one line in the UI language, no prompt.
    ASSERT_TRUE(writeFileAtomically(keyPath, "not a key\n"));
    for (int lang : {1033, 2052}) {
        burner_->m_language = static_cast<uint16_t>(lang);
        log_.content.clear();
        d.calls.clear();
        // Even the right code is refused, because the prompt is never shown.
        d.otpTyped = code;
        EXPECT_FALSE(burner_->CheckModeAccessCode());
        EXPECT_TRUE(d.calls.empty());
        EXPECT_EQ(logged(), lang == 1033 ? "The key file of the service mode is malformed: " + keyPath
                                             : "服务模式的密钥文件格式错误：" + keyPath);
    }
    // The code itself never appears anywhere in the log history.
    EXPECT_EQ(log_.history.find(code), std::string::npos);
}

}  // namespace
}  // namespace quenlor
