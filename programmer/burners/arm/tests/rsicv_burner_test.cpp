// The RISC-V burner: its device file and images, the burn-file list, and its
// operations through the real link against the simulated chip behind the
// programmer's UART bridge and on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/arm/testing/run_events.h"
#include "programmer/core/image_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/port.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/core/testing/run_as_window.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "protocol/corvix_protocol.h"
#include "sim/pty/pty_server.h"

namespace quenlor {
namespace {

using rsicv::Command;
using Bytes = std::vector<uint8_t>;

// Exercises the RISC-V burner end to end: its device file, the code and loader images, the
// burn-file list and every operation run against a simulated chip. Each test builds on one fixture
// that copies the shipped Burnfiles into a temporary device tree, writes the chip's ini file and
// loads it before the test starts. By default the burner reaches the chip through a simulated
// programmer's bridge handler. After overSerial() it reaches a separate simulated loader on a
// pseudo-terminal instead, and loader() follows that switch. Results are read back from the
// loader's store, its frame journal, the captured log text and the recorded window events.
constexpr const char* kChip = "TZRTEST";
// The exact log text of a failed connection, which the event tests expect as the reason for most
// operations when the chip is absent.
constexpr const char* kNoChip = "Failed to connect chip! Please check whether the chip is connected properly.";
// The default device file: only FLASH and OTP carry Valid keys, and [ROM] is left out, so the code
// area is bounded only by the 1 MB image.
constexpr const char* kFlashChip =
    "[MCU]\nCP_ID=0x32\n[FLASH]\nARR=0x10000000\nValid=1\n[OTP]\nARR=0x1F800000\nValid=0\n[RAM]\nARR=0x20000000\n"
    "[BOOTLOADER]\nARR=0x20000000\n";

// Builds distinct test data. Byte i is i*7 + seed + (i>>8), truncated to 8 bits, so each 256-byte
// block differs from the last. For example, i=256 with seed 3 gives 1792+3+1 = 1796, which stores
// as 4.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return b;
}

// Fixture shared by every test. Member order matters: members are destroyed in reverse order, so
// the burner goes before the backend scope and the simulated programmer it uses.
class RsicvBurnerTest : public ::testing::Test {
protected:
    // The steps run in order because each needs the one before. The journal must be on before any
    // frame is sent, the Burnfiles must be copied and the ini written before LoadConfig, and the
    // bridge handler must be added before the burner first opens the link.
    void SetUp() override {
        // Starts every test on the bridge road, whatever an earlier test left in this global.
        g_bSerialLink = false;
        loader().keepJournal();
        setProcessClockForTesting(&clock_);
        // The chip's ini file and the Burnfiles folder are placed under DEV/RSICV, the tree
        // LoadConfig is pointed at.
        dev_ = dir_.path() + "/DEV";
        std::filesystem::create_directories(dev_ + "/RSICV");
        std::filesystem::copy(std::string(QUENLOR_DEV_DIR) + "/RSICV/Burnfiles", dev_ + "/RSICV/Burnfiles",
                              std::filesystem::copy_options::recursive);
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        profile_->writeInt("Settings", "LANGID", 1033);
        // Routes the burner's log output into log_, whose history string the tests search.
        CLogOutput::Instance().SetSink(&log_.sink);
        sim_->addHandler(bridge_);
        burner_ = std::make_unique<CRsicvBurner>(*profile_);
        burner_->m_language = 1033;
        burner_->Attach(&window_, kChip, DeviceSelection{});
        device(kFlashChip);
        ASSERT_TRUE(burner_->LoadConfig(dev_, true));
    }
    // Closes the burner before stopping the pty server, so the port is released while its peer
    // still exists. It then waits for pending view work before the log sink and the clock are
    // detached.
    void TearDown() override {
        if (burner_) burner_->Close();
        if (server_) server_->stop();
        if (burner_) burner_->WaitViewIdle();
        CLogOutput::Instance().SetSink(nullptr);
        setProcessClockForTesting(nullptr);
        g_bSerialLink = false;
    }

    // Rewrites the chip's ini file. The burner reads it only on the next ResetConfig or
    // LoadConfig.
    void device(const std::string& text) { ASSERT_TRUE(writeFileAtomically(dev_ + "/RSICV/" + kChip + ".ini", text)); }
    // Writes bytes to a file in the temp directory and returns its path. The name may hold "../",
    // which the checksum test uses to place a file outside Burnfiles.
    std::string file(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_.path() + "/" + name;
        EXPECT_TRUE(writeFileAtomically(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }
    // Reads a little-endian field of the given width from the burner's config block; a field Get
    // cannot give reads as 0.
    uint32_t field(size_t offset, size_t width = 4) { return burner_->Config().Get(offset, width, false).value_or(0); }
    void setField(size_t offset, size_t width, uint32_t value) { burner_->Config().Set(offset, width, false, value); }
    // Succeeds only on LoadResult::Loaded, so a truncating load that still reports Loaded also
    // counts as success.
    bool loadImage(const Bytes& image) { return burner_->LoadCode(file("image.bin", image)) == LoadResult::Loaded; }

    // One operation as the window's worker runs it.
    bool run(uint8_t op) {
        // Fills the context the way the window's worker would: the live serial flag, a port-name
        // callback that reads portName_ at call time, and the window's read-address, size and
        // width fields.
        OperationContext context;
        context.firmware.checkVersion = false;
        context.readBuffer = readBuffer_.data();
        context.readBufferSize = readBuffer_.size();
        context.serialLink = g_bSerialLink.load();
        context.serialPortName = [this] { return portName_; };
        context.langId = 1033;
        context.readFields = {window_.addressText, window_.sizeText, window_.dataWidthIndex};
        // Clears the log so every check after a run sees only that run's text.
        log_.history.clear();
        return OperationRunner(*burner_, events_, context).RunOperation(op);
    }
    // One step as the runner calls it, on the open road; its failure as the
    // runner would take it.
    std::optional<StepResult> stepFailure(const std::function<bool()>& step) {
        // Picks the road just as a run does. Over serial only the port is chosen; over the bridge
        // the HID link is opened and the family set here, because Choice is otherwise sent by the
        // firmware check.
        burner_->UseSerialLink(g_bSerialLink.load());
        if (g_bSerialLink.load()) {
            burner_->SelectSerialPort(portName_);
        } else {
            namespace proto = corvix::protocol;
            EXPECT_TRUE(burner_->m_pLink->Open(proto::kLinkVendorId, proto::kProductId, "", 1000));
            // The programmer relays to the chip once told the family, as the firmware check tells it.
            EXPECT_TRUE(burner_->Choice(burner_->ChoiceFamily()));
        }
        return StepFailureInRun(*burner_, events_, window_, step);
    }
    // Lists the command of each journaled frame in the order the loader received them.
    std::vector<Command> frames() const {
        std::vector<Command> out;
        for (const auto& f : loader().journal()) out.push_back(f.frame.command);
        return out;
    }
    // Counts frames of one command since the journal was last cleared, which newChip does.
    size_t count(Command c) const {
        const auto f = frames();
        return static_cast<size_t>(std::count(f.begin(), f.end(), c));
    }
    // The chip's loader: behind the probe's bridge, or on a serial port once overSerial ran.
    sim::RsicvLoader& loader() const { return serialChip_ ? *serialChip_ : bridge_->loader(); }
    // From now on the chip sits behind a USB-serial port and the port list holds that port.
    void overSerial() {
        // The new loader keeps its own journal and store, so checks made through loader() after
        // this point see nothing of the bridge chip.
        serialChip_ = std::make_unique<sim::RsicvLoader>();
        serialChip_->keepJournal();
        server_ = std::make_unique<sim::PtyServer>(*serialChip_);
        ASSERT_TRUE(server_->start());
        g_bSerialLink = true;
        // The port name carries the slave path in parentheses, the same form the failure test
        // builds for a missing device.
        portName_ = "Simulated loader (" + server_->slavePath() + ")";
        // Nothing on a bare port answers the programmer's own words.
        RsicvSerialTimings t;
        // Both waits are kept short because, over a bare port, each attempt to reach a programmer
        // must time out before the loader is tried.
        t.online = std::chrono::milliseconds(20);
        t.handshake = std::chrono::milliseconds(200);
        burner_->RsicvLink().SetSerialTimings(t);
    }
    // Reads n bytes from the simulated chip's memory at an absolute address, through whichever
    // loader is current.
    Bytes chip(uint32_t address, size_t n) const {
        Bytes out(n);
        loader().store().read(address, out);
        return out;
    }
    // Gives a blank chip and an empty journal, so later frame counts and verify results depend
    // only on the run that follows.
    void newChip() {
        loader().newChip();
        loader().clearJournal();
    }

    ScopedTempDir dir_;
    std::string dev_;
    ManualClock clock_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    FakeMainWindowServices window_;
    ScopedFakeSettingsDialogs dialogs_;
    // Records what the runner reports to the window, in order; events() returns them as strings
    // such as "verdict:PASS".
    RecordingOperationEvents events_{&window_};
    std::shared_ptr<sim::SimulatedProgrammer> sim_ =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "SIMLINK01", &clock_);
    std::shared_ptr<sim::RsicvBridgeHandler> bridge_ = std::make_shared<sim::RsicvBridgeHandler>();
    // Installs the simulated programmer as the device backend for the fixture's lifetime. It is
    // declared before burner_, so it outlives the burner.
    corvix::ScopedBackend backend_{corvix::makeSimulatedBackend(sim_)};
    std::unique_ptr<CRsicvBurner> burner_;
    // The buffer a read fills, sized kReadBufferSize; a read larger than this is refused before it
    // starts.
    std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(kReadBufferSize);
    std::string portName_;
    std::unique_ptr<sim::RsicvLoader> serialChip_;
    // Declared after serialChip_, so the server is destroyed before the loader it serves.
    std::unique_ptr<sim::PtyServer> server_;
};

// ---- device file and images

TEST_F(RsicvBurnerTest, LoadConfigChoosesTheMemoryTypeByTheFirstValidArea) {
    // Each row gives the Valid values of FLASH, OTP and RAM and the expected memory type and burn
    // address. OTP takes priority over FLASH, and FLASH over RAM.
    struct Case {
        int flash, otp, ram;
        uint8_t type;
        uint32_t burn;
    } cases[] = {
        {1, 1, 1, kRsicvOtp, kRsicvOtpBase},
        {1, 0, 1, kRsicvFlash, kRsicvFlashBase},
        {0, 0, 1, kRsicvRam, kRsicvRamBase},
        {0, 0, 0, 0, 0},  // nothing valid: both stay as the reset left them
    };
    for (const Case& c : cases) {
        // Only CP_ID's low byte is kept, so 0x1A5 is stored as 0xA5. Retain_the_power_off=7 still
        // leaves the reconnect field at 1.
        device("[MCU]\nCP_ID=0x1A5\nCP_ID_ADDR=0x1F803F00\n[FLASH]\nValid=" + std::to_string(c.flash) +
               "\n[OTP]\nValid=" + std::to_string(c.otp) + "\n[RAM]\nValid=" + std::to_string(c.ram) +
               "\n[BOOTLOADER]\nARR=0x20000100\n[SPECIAL]\nRetain_the_power_off=7\n");
        // A reset rebuilds the config from the ini file just written; the checks after it are the
        // values the reset derives whatever the Valid keys were.
        burner_->ResetConfig(1);
        EXPECT_EQ(field(kRsicvMemoryType, 1), c.type) << c.flash << c.otp << c.ram;
        EXPECT_EQ(field(kRsicvBurnAddress), c.burn) << c.flash << c.otp << c.ram;
        EXPECT_EQ(field(kRsicvChipId, 1), 0xA5u);
        EXPECT_EQ(field(kRsicvChipIdAddress), 0x1F803F00u);
        EXPECT_EQ(field(kRsicvLoaderAddress), 0x20000100u);
        EXPECT_EQ(field(kRsicvReconnect, 1), 1u);
        EXPECT_EQ(burner_->Config().areaFlags, 0x0D);
        EXPECT_EQ(field(kRsicvEraseStart), kRsicvFlashBase);
        EXPECT_EQ(field(kRsicvEraseBlocks, 2), 1u);
        EXPECT_EQ(field(kRsicvStartupAddress), kRsicvFlashBase);
        EXPECT_EQ(burner_->ProgrammerInfo()[96], 4);
        EXPECT_EQ(burner_->m_codeSize, 0x100000);
        // The code size holds the 1 MB image size, while GetCodeSize reports 0 because no [ROM]
        // size was given.
        EXPECT_EQ(burner_->GetCodeSize(), 0) << "no code area given";
    }

    // Without reset the user's choices stay; the device file's keys are read again.
    setField(kRsicvMemoryType, 1, kRsicvRam);
    burner_->Config().areaFlags = 0x04;
    device(kFlashChip);
    ASSERT_TRUE(burner_->LoadConfig(dev_, false));
    EXPECT_EQ(field(kRsicvMemoryType, 1), kRsicvRam);
    EXPECT_EQ(burner_->Config().areaFlags, 0x04);
    EXPECT_EQ(field(kRsicvChipIdAddress), 0x1F803F24u);  // the default
    EXPECT_EQ(field(kRsicvChecksumImageLength), 1024u);  // the shipped stand-in

    // A missing device file is refused once, and nothing works on the chip.
    burner_->m_strChipName = "TZRNONE";
    // Called twice so the log check below can show the failure is reported once, not once per
    // call.
    EXPECT_FALSE(burner_->LoadConfig(dev_, true));
    EXPECT_FALSE(burner_->LoadConfig(dev_, true));
    EXPECT_FALSE(burner_->MenuFacts().deviceReady);
    // Equal first and last positions mean "Cannot open" occurs at most once in the log.
    EXPECT_EQ(log_.history.find("Cannot open"), log_.history.rfind("Cannot open")) << log_.history;
}

TEST_F(RsicvBurnerTest, ChecksumImageAndLoaderAreasTakeOnlyWhatFits) {
    // A model's own checksum image: a plain name in Burnfiles, never a path.
    file("../outside.bin", Bytes(100, 0x11));
    ASSERT_TRUE(writeFileAtomically(dev_ + "/RSICV/Burnfiles/Mine.bin", std::string(300, '\x22')));
    device(std::string(kFlashChip) + "[SPECIAL]\nChecksumImage=Mine.bin\n");
    burner_->ResetConfig(1);
    // A 300-byte image sets the length to 300; the rest of the area stays 0xFF, as the next two
    // checks show.
    EXPECT_EQ(field(kRsicvChecksumImageLength), 300u);
    EXPECT_EQ(burner_->ChecksumImageArea()[299], 0x22);
    EXPECT_EQ(burner_->ChecksumImageArea()[300], 0xFF);
    device(std::string(kFlashChip) + "[SPECIAL]\nChecksumImage=../../outside.bin\n");
    burner_->ResetConfig(1);
    EXPECT_EQ(field(kRsicvChecksumImageLength), 0u);
    EXPECT_EQ(burner_->ChecksumImageArea()[0], 0xFF);
    EXPECT_NE(log_.history.find("not a file name"), std::string::npos) << log_.history;

    // A checksum image larger than its 16 KB area is refused before use.
    ASSERT_TRUE(writeFileAtomically(dev_ + "/RSICV/Burnfiles/Mine.bin", std::string(16385, '\x33')));
    device(std::string(kFlashChip) + "[SPECIAL]\nChecksumImage=Mine.bin\n");
    burner_->ResetConfig(1);
    EXPECT_EQ(burner_->ChecksumImageArea()[0], 0xFF);

    struct Case {
        size_t size;
        bool loaded;
        uint32_t length;
    } loaders[] = {{1, true, 64}, {512, true, 512}, {513, false, 0}};
    for (const Case& c : loaders) {
        // The length is cleared before each case, so a refused load visibly leaves 0 rather than
        // the previous case's value.
        setField(kRsicvLoaderLength, 4, 0);
        EXPECT_EQ(burner_->LoadArea512(file("loader.bin", Bytes(c.size, 0x5A))), c.loaded) << c.size;
        EXPECT_EQ(field(kRsicvLoaderLength), c.length) << c.size;
        EXPECT_EQ(burner_->LoaderArea()[0], c.loaded ? 0x5A : 0x00) << c.size;
    }
}

// The chip's code area (the device file's [ROM] size) bounds a code file:
// what fits loads and the log names both sizes; past the 1 MB image the file
// is refused; a chip without a size is measured by the image.
TEST_F(RsicvBurnerTest, LoadCodeTakesWhatTheChipHoldsAndSaysSo) {
    // A patterned 0x14000-byte source. Each case copies as much of it as fits into a file of its
    // own size, padding the rest with 0x5C.
    const Bytes image = pattern(0x14000, 3);
    struct Case {
        const char* rom;  // the [ROM] section; empty: none
        size_t size;
        LoadResult result;
        uint32_t length;  // the image length (1 KB) afterwards
        const char* line; // in the log; empty: nothing
    } cases[] = {
        {"[ROM]\nSIZE =0x10000\n", 0x14000, LoadResult::Loaded, 0x10000,
         "File size 0x14000 exceeds the chip's 0x10000 bytes, only the first 0x10000 bytes were loaded: "},
        {"[ROM]\nSIZE =0x10000\n", 0x10000, LoadResult::Loaded, 0x10000, ""},
        {"", 0x14000, LoadResult::Loaded, 0x14000, ""},
        {"[ROM]\nSIZE =0x10000\n", 0x100001, LoadResult::Failed, 0, "File Size > 0x100000: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rom) + std::to_string(c.size));
        device(std::string(kFlashChip) + c.rom);
        // The reset applies this case's [ROM] size before the load.
        burner_->ResetConfig(1);
        log_.history.clear();
        Bytes bytes(c.size, 0x5C);
        std::copy_n(image.begin(), std::min(c.size, image.size()), bytes.begin());
        const std::string path = file("code.bin", bytes);
        EXPECT_EQ(burner_->LoadCode(path), c.result);
        EXPECT_EQ(field(kRsicvImageLength1K), c.length);
        EXPECT_EQ(field(kRsicvImageLength32), c.length);
        if (c.result == LoadResult::Loaded) {
            // The last byte taken matches the file, and the byte just past the stored length is
            // still erased.
            EXPECT_EQ(burner_->CodeImage()[c.length - 1], bytes[c.length - 1]);
            EXPECT_EQ(burner_->CodeImage()[c.length], 0xFF) << "nothing past what was taken";
        }
        if (*c.line) {
            // The expected line ends with the file's path, so the search appends it.
            EXPECT_NE(log_.history.find(c.line + path), std::string::npos) << log_.history;
        } else {
            EXPECT_EQ(log_.history, "");
        }
    }
}

TEST_F(RsicvBurnerTest, LoadCodeAtPlacesFilesByAreaAndRefusesOverlapsAndOverruns) {
    // One LoadCodeAt call, with the expected result and the image's lengths rounded to 32 bytes
    // and to 1 KB afterwards.
    struct Step {
        size_t size;
        uint32_t start;
        uint8_t type;
        bool loaded;
        uint32_t length32, length1k;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"1000 bytes at the FLASH start", {{1000, 0x10000000, kRsicvFlash, true, 1024, 1024}}},
        {"offset in OTP", {{32, 0x1F800400, kRsicvOtp, true, 0x420, 0x800}}},
        {"offset in RAM", {{33, 0x20000020, kRsicvRam, true, 0x60, 0x400}}},
        {"two files apart",
         {{1024, 0x10000000, kRsicvFlash, true, 1024, 1024}, {31, 0x10000401, kRsicvFlash, true, 0x420, 0x800}}},
        {"touching ranges overlap",
         {{1024, 0x10000000, kRsicvFlash, true, 1024, 1024}, {8, 0x10000400, kRsicvFlash, false, 0, 0}}},
        {"overlapping ranges",
         {{1024, 0x10000400, kRsicvFlash, true, 0x800, 0x800}, {1024, 0x10000000, kRsicvFlash, false, 0, 0}}},
        {"the whole image", {{0x100000, 0x10000000, kRsicvFlash, true, 0x100000, 0x100000}}},
        {"a file past the image", {{0x100000, 0x10000001, kRsicvFlash, false, 0, 0}}},
        {"a file larger than the image", {{0x100001, 0x10000000, kRsicvFlash, false, 0, 0}}},
        {"a start below its area", {{16, 0x0FFFFFF0, kRsicvFlash, false, 0, 0}}},
    };
    // Each case starts from a reset, so the files of one case never meet those of another.
    for (const Case& c : cases) {
        burner_->ResetConfig(1);
        // Each step's file is filled with its own seed value (1, 2, …), so the test can tell which
        // file wrote a byte.
        uint8_t seed = 1;
        for (const Step& s : c.steps) {
            const Bytes bytes(s.size, seed);
            const std::string path = file("part.bin", bytes);
            // The start is an absolute chip address; the offset into the image is that address
            // minus its area's start. For OTP at 0x1F800400 with 32 bytes, the end is 0x420, which
            // gives a 32-byte length of 0x420 and a 1 KB length of 0x800.
            EXPECT_EQ(burner_->LoadCodeAt(path, s.start, s.type), s.loaded) << c.name;
            if (s.loaded) {
                const RsicvArea area = s.type == kRsicvRam   ? kRsicvAreaRam
                                       : s.type == kRsicvOtp ? kRsicvAreaOtp
                                                             : kRsicvAreaFlash;
                // For RAM at 0x20000020 with 33 bytes, the end 0x41 rounds up to 0x60, and to
                // 0x400 in 1 KB units.
                const uint32_t offset = s.start - burner_->AreaStart(area);
                EXPECT_EQ(burner_->CodeImage()[offset], seed) << c.name;
                EXPECT_EQ(burner_->CodeImage()[offset + s.size - 1], seed) << c.name;
            }
            // A refused step leaves both lengths at 0, even after an earlier step in the same case
            // had loaded a file.
            EXPECT_EQ(field(kRsicvImageLength32), s.length32) << c.name;
            EXPECT_EQ(field(kRsicvImageLength1K), s.length1k) << c.name;
            ++seed;
        }
    }
    // Only the overlap speaks in a box; the others say why in the log.
    EXPECT_EQ(window_.messages.size(), 2u);
    EXPECT_EQ(window_.messages[0].text, "代码区域重叠，请修改文件起始地址");
}

TEST_F(RsicvBurnerTest, AConfirmedBurnFileListRebuildsTheImageFromTheListAlone) {
    // Two files for the list: 1000 bytes of 0xA1 and 100 bytes of 0xB2.
    const std::string a = file("a.bin", Bytes(1000, 0xA1));
    const std::string b = file("b.bin", Bytes(100, 0xB2));
    // An image opened beforehand, which the confirmed list must replace entirely.
    ASSERT_TRUE(loadImage(Bytes(0x3000, 0x77)));
    dialogs_.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [&](RsicvSheetRequest& r) {
        EXPECT_TRUE(r.flashValid);
        EXPECT_FALSE(r.otpValid);
        *r.burnFiles = {{a, "10000000"}, {b, "0x10002000"}};
        // Loader choice 1 gives a 256-byte loader whose fifth byte is 2, as the checks below show.
        r.config->Set(kRsicvLoaderChoice, 1, false, 1);
        return kDialogOk;
    });
    ASSERT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(burner_->CodeImage()[0], 0xA1);
    EXPECT_EQ(burner_->CodeImage()[1000], 0xFF);  // the opened image is gone
    EXPECT_EQ(burner_->CodeImage()[0x2000], 0xB2);
    EXPECT_EQ(field(kRsicvImageLength1K), 0x2400u);
    EXPECT_EQ(field(kRsicvLoaderLength), 256u);
    EXPECT_EQ(burner_->LoaderArea()[4], 2);  // the FLASH loader's header

    // A file taken off the list leaves nothing behind.
    dialogs_.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [&](RsicvSheetRequest& r) {
        // The sheet hands back the list confirmed last time, so removing its first entry leaves
        // only b.bin.
        r.burnFiles->erase(r.burnFiles->begin());
        return kDialogOk;
    });
    ASSERT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(burner_->CodeImage()[0], 0xFF);
    EXPECT_EQ(burner_->CodeImage()[0x2000], 0xB2);

    // A list that fails to load leaves the image empty, both lengths zero.
    dialogs_.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [&](RsicvSheetRequest& r) {
        // A missing file makes the whole list fail, so even b.bin, which loaded before, is gone
        // from the image.
        r.burnFiles->push_back({dir_.path() + "/missing.bin", "10003000"});
        return kDialogOk;
    });
    ASSERT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(burner_->CodeImage()[0x2000], 0xFF);
    EXPECT_EQ(field(kRsicvImageLength1K), 0u);
    EXPECT_EQ(field(kRsicvImageLength32), 0u);
    ASSERT_FALSE(window_.messages.empty());
    // The failure box is the last message, compared as written.
    EXPECT_EQ(window_.messages.back().text, "多文件加载失败");

    // Cancel changes nothing; the view and three checksum rows follow every sheet.
    dialogs_.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [&](RsicvSheetRequest& r) {
        r.burnFiles->clear();
        return kDialogCancel;
    });
    // The image is loaded before the cancelled sheet; after Cancel it must still be there,
    // although the handler cleared the list.
    ASSERT_TRUE(loadImage(Bytes(64, 0x42)));
    ASSERT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(burner_->CodeImage()[0], 0x42);
    // The view updates asynchronously, so the test waits before reading checksums, status panes
    // and memory text.
    burner_->WaitViewIdle();
    EXPECT_EQ(window_.checksums.size(), 3u);
    EXPECT_EQ(window_.statusPanes[2], "FLASH");
    EXPECT_EQ(window_.statusPanes[3], "烧录地址:0x10000000");
    // The memory view shows image offsets from 0, not chip addresses.
    EXPECT_EQ(window_.memoryText.substr(0, 23), "0x00000000 42 42 42 42 ");
}

// The code image goes to a HEX file at the burn address, all 1 MB of it.
TEST_F(RsicvBurnerTest, SaveCodeWritesTheImageAtTheBurnAddress) {
    // 0x300 patterned bytes, with one byte set at the last image offset 0xFFFFF, check that the
    // saved HEX spans the full image.
    Bytes image = pattern(0x300, 6);
    ASSERT_TRUE(loadImage(image));
    burner_->CodeImage()[0xFFFFF] = 0x99;
    const std::string path = dir_.path() + "/saved.hex";
    ASSERT_TRUE(burner_->SaveCode(path, 0));
    Bytes back(0x100000, 0xFF);
    // Reading back with the FLASH base as origin returns all 0x100000 bytes at their image
    // offsets.
    EXPECT_EQ(CHexFile().Read32(back, path, kRsicvFlashBase), 0x100000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    EXPECT_EQ(back[0xFFFFF], 0x99);
}

TEST_F(RsicvBurnerTest, SerialNumbersStepUpOrDownWithFullCarry) {
    // Each row gives a serial, a step, the direction flags and the expected next value. Flags 0x04
    // count up and 0x0C count down, carrying across all 64 bits.
    struct Case {
        uint64_t serial;
        uint16_t step;
        uint8_t flags;
        uint64_t next;
    } cases[] = {
        {0x00000000FFFFFFFFull, 1, 0x04, 0x0000000100000000ull},
        {0xFFFFFFFFFFFFFFFFull, 2, 0x04, 1},
        {0x0000000100000000ull, 1, 0x0C, 0x00000000FFFFFFFFull},
        {5, 0x100, 0x0C, 0xFFFFFFFFFFFFFF05ull},
    };
    for (const Case& c : cases) EXPECT_EQ(NextRsicvSerial(c.serial, c.step, c.flags), c.next) << c.serial;
}

// ---- operations over the HID bridge

TEST_F(RsicvBurnerTest, AutoProgramWritesChecksAndStartsTheChip) {
    const Bytes image = pattern(0x1800, 3);
    ASSERT_TRUE(loadImage(image));
    // This setting makes the run end by starting the chip, as the StartUp line and startedAt
    // check.
    burner_->Config().runAfterProgram = 3;
    ASSERT_TRUE(run(kOpAutomatic)) << log_.history;
    // The bridge is switched to 256000 baud during the run.
    EXPECT_EQ(bridge_->bridgeBaud(), 256000u);
    EXPECT_EQ(chip(kRsicvFlashBase, image.size()), image);
    EXPECT_EQ(loader().startedAt(), kRsicvFlashBase);
    const std::string expected[] = {"Start Erase",  "Erase Success",  "Start Download", "Download Success",
                                    "Start Verify", "Verify Success", "StartUp"};
    // Each search starts where the last line was found, so the lines must appear in this order.
    size_t at = 0;
    for (const std::string& line : expected) {
        at = log_.history.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log_.history;
    }
    const std::vector<std::string> events = events_.events();
    // The controls event comes last and the PASS verdict somewhere before it.
    EXPECT_EQ(events.back(), "controls");
    EXPECT_NE(std::find(events.begin(), events.end(), "verdict:PASS"), events.end());
    // The chip started from FLASH and is silent now; the next run powers it up again.
    EXPECT_TRUE(loader().silent());
    // A second run on the now silent chip must still succeed.
    ASSERT_TRUE(run(kOpAutomatic)) << log_.history;
}

TEST_F(RsicvBurnerTest, AFaultAtEachStepEndsInFailWithItsTextAndNothingAfter) {
    ASSERT_TRUE(loadImage(pattern(2048, 9)));
    struct Case {
        const char* name;
        // Each fault is a knob set on a freshly blanked loader; notReached is a log line that must
        // be absent once the run stops at the fault.
        std::function<void(sim::RsicvLoader&)> fault;
        const char* text;
        const char* notReached;
    } cases[] = {
        {"no chip", [](sim::RsicvLoader& l) { l.knobs.silentHandshakes = 1000; }, "Failed to connect chip",
         "Start Erase"},
        {"wrong chip id", [](sim::RsicvLoader& l) { l.knobs.chipId = 0x33; }, "CP_ID Error!", "Start Erase"},
        {"erase", [](sim::RsicvLoader& l) { l.knobs.failStatusAtFrame = 5; }, "Failed to erase", "Erase Success"},
        {"write", [](sim::RsicvLoader& l) { l.knobs.failWriteAt = 2; }, "Failed to write! Address 0x10000400",
         "Download Success"},
        {"checksum", [](sim::RsicvLoader& l) { l.knobs.wrongChecksum = true; }, "checksum test failed",
         "Verify Success"},
    };
    for (const Case& c : cases) {
        // The chip is blanked and the knobs reset before each fault, so one case's fault never
        // carries into the next.
        newChip();
        loader().knobs = {};
        c.fault(loader());
        EXPECT_FALSE(run(kOpAutomatic)) << c.name;
        EXPECT_NE(log_.history.find(c.text), std::string::npos) << c.name << "\n" << log_.history;
        EXPECT_EQ(log_.history.find(c.notReached), std::string::npos) << c.name;
        EXPECT_EQ(log_.history.find(c.text), log_.history.rfind(c.text)) << c.name << ": reported once";
        // A wrong chip is refused before anything is erased.
        if (std::string(c.name) == "wrong chip id") {
            EXPECT_EQ(count(Command::Erase), 0u);
        }
    }
    loader().knobs = {};
}

TEST_F(RsicvBurnerTest, OtpImagesAreNeverErasedAndTheLoaderMayNeedAReconnect) {
    // No area carries a Valid key, and the result is OTP, the same choice as when all three are
    // valid.
    device(
        "[MCU]\nCP_ID=0x32\n[FLASH]\nARR=0x10000000\n[OTP]\nARR=0x1F800000\n[RAM]\nARR=0x20000000\n"
        "[BOOTLOADER]\nARR=0x20000000\n[SPECIAL]\nRetain_the_power_off=1\n");
    burner_->ResetConfig(1);
    ASSERT_EQ(field(kRsicvMemoryType, 1), kRsicvOtp);
    dialogs_.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [](RsicvSheetRequest& r) {
        // Loader choice 2 selects the OTP loader, which the loader's kind confirms after the run.
        r.config->Set(kRsicvLoaderChoice, 1, false, 2);
        return kDialogOk;
    });
    // The sheet is shown only for the loader choice its handler sets.
    burner_->ShowSettings();
    const Bytes image = pattern(100, 5);
    ASSERT_TRUE(loadImage(image));
    newChip();
    ASSERT_TRUE(run(kOpAutomatic)) << log_.history;
    EXPECT_EQ(count(Command::Erase), 0u);
    EXPECT_EQ(log_.history.find("Start Erase"), std::string::npos);
    // Two handshakes per connection and one identify each, over two connections, give the counts 4
    // and 2.
    EXPECT_EQ(count(Command::Identify), 2u);  // once more after the chip restarted
    EXPECT_EQ(count(Command::Handshake), 4u);
    EXPECT_EQ(loader().loaderKind(), sim::kRsicvImageOtpLoader);
    EXPECT_EQ(chip(kRsicvOtpBase, image.size()), image);
    // OTP takes no second, different image.
    ASSERT_TRUE(loadImage(pattern(100, 6)));
    EXPECT_FALSE(run(kOpAutomatic));
}

TEST_F(RsicvBurnerTest, EncryptedFlashImagesGoXoredAndTheChecksumFollowsTheChipsStance) {
    // 1056 bytes is one 1024-byte block followed by a 32-byte tail.
    const Bytes image = pattern(1056, 1);
    ASSERT_TRUE(loadImage(image));
    setField(kRsicvEncrypt, 1, 1);
    setField(kRsicvEncryptWord, 4, 0x5AA51234);
    Bytes stored = image;
    // The chip must hold each byte XORed with one byte of the word, lowest byte first. Offset 0
    // takes 0x34, offset 1 takes 0x12, offset 2 takes 0xA5 and offset 3 takes 0x5A.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] ^= static_cast<uint8_t>(0x5AA51234u >> (8 * (i % 4)));

    struct Case {
        std::optional<uint32_t> stance;
        bool pass;
    } cases[] = {{0x5AA51234u, true}, {std::nullopt, false}};
    for (const Case& c : cases) {
        newChip();
        loader().knobs.checksumDecryptWord = c.stance;
        EXPECT_EQ(run(kOpAutomatic), c.pass) << log_.history;
        EXPECT_EQ(chip(kRsicvFlashBase, stored.size()), stored);
        std::vector<size_t> writes;
        // Writes whose byte7 is 0x04 are left out of this count.
        for (const auto& f : loader().journal())
            if (f.frame.command == Command::Write && f.frame.byte7 != 0x04) writes.push_back(f.frame.payload.size());
        // One block of 1024 with its address, one of 32 without; then the checksum program.
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes[0], 1028u);
        EXPECT_EQ(writes[1], 32u);
    }
    loader().knobs = {};
}

TEST_F(RsicvBurnerTest, SerialNumbersGoToTheChipAndAdvance) {
    ASSERT_TRUE(loadImage(pattern(64, 2)));
    // 0x04 counts up, as in the NextRsicvSerial cases.
    burner_->Config().serialFlags = 0x04;
    burner_->Config().serialNumber.set(0x00000000FFFFFFFFull);
    burner_->Config().serialStep.set(1);
    newChip();
    ASSERT_TRUE(run(kOpAutomatic)) << log_.history;
    // The serial is written big-endian, eight bytes at the serial address, and the stored number
    // then advances by the step.
    EXPECT_EQ(chip(kRsicvSerialAddress, 8), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(burner_->Config().serialNumber.get(), 0x0000000100000000ull);

    // Counting down: the next chip gets the number below.
    burner_->Config().serialFlags = 0x0C;
    newChip();
    ASSERT_TRUE(run(kOpAutomatic)) << log_.history;
    // Counting down writes the current value 0x100000000 and then stores the value below it.
    EXPECT_EQ(chip(kRsicvSerialAddress, 8), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(burner_->Config().serialNumber.get(), 0x00000000FFFFFFFFull);
}

TEST_F(RsicvBurnerTest, ProgramVerifyAndReadWorkOnTheChipAsTheyAre) {
    // The same checks run on the bridge and then on a serial port. After overSerial every loader()
    // call reaches the pty chip.
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "over a serial port" : "over the bridge");
        if (serial) overSerial();
        const Bytes image = pattern(0x1000, 4);
        ASSERT_TRUE(loadImage(image));
        ASSERT_TRUE(run(kOpProgram)) << log_.history;
        EXPECT_EQ(chip(kRsicvFlashBase, image.size()), image);
        ASSERT_TRUE(run(kOpVerify)) << log_.history;
        // One corrupted byte at offset 0x801 makes the verify fail at 0x10000800, the start of the
        // block holding it, rather than at the byte itself.
        loader().store().write(kRsicvFlashBase + 0x801, Bytes{0x00});
        EXPECT_FALSE(run(kOpVerify));
        EXPECT_NE(log_.history.find("Verify failed! Address 0x10000800"), std::string::npos) << log_.history;

        // The read goes through the window's size and address fields, as a user would enter them.
        window_.sizeText = "0x800";
        window_.addressText = "0x10000400";
        ASSERT_TRUE(run(kOpRead)) << log_.history;
        EXPECT_EQ(Bytes(readBuffer_.begin(), readBuffer_.begin() + 0x800), chip(kRsicvFlashBase + 0x400, 0x800));
        EXPECT_EQ(readBuffer_[0], image[0x400]);
        // A successful read saves its size to the profile and puts the address at the front of the
        // window's history.
        EXPECT_EQ(profile_->getInt("SET", "RsicvReadSize", 0), 0x800);
        EXPECT_EQ(window_.addressItems.front(), "0x10000400");
        EXPECT_EQ(window_.memoryText.substr(0, 11), "0x00000000 ");
        // A size beyond the read buffer is refused before the chip is touched.
        loader().clearJournal();
        // One byte more than 1 MB is refused with no frame sent to the chip.
        window_.sizeText = "0x100001";
        EXPECT_FALSE(run(kOpRead));
        EXPECT_TRUE(loader().journal().empty());
    }
}

TEST_F(RsicvBurnerTest, RunTestConnectsOnlyWhenConfirmed) {
    struct Case {
        // answer is the fake dialog's reply; installed chooses whether any settings dialog
        // provider exists at all.
        const char* name;
        int answer;
        bool installed;
        bool connects;
    } cases[] = {{"confirmed", kDialogOk, true, true},
                 {"cancelled", kDialogCancel, true, false},
                 {"no dialogs", kDialogOk, false, false}};
    for (const Case& c : cases) {
        loader().clearJournal();
        dialogs_.fake.result = c.answer;
        // With no provider the test connects nothing, yet the operation still returns true and
        // logs Test End.
        if (!c.installed) setSettingsDialogs(nullptr);
        EXPECT_TRUE(run(kOpTest)) << c.name;
        // Restored at once, so later cases and other code find the fake again.
        setSettingsDialogs(&dialogs_.fake);
        EXPECT_EQ(log_.history.find("Start Test") != std::string::npos, c.connects) << c.name;
        EXPECT_NE(log_.history.find("Test End"), std::string::npos) << c.name;
        EXPECT_EQ(count(Command::Handshake) > 0, c.connects) << c.name;
    }
}

// ---- the serial carriage

TEST_F(RsicvBurnerTest, AutoProgramOverASerialPortReopensItAtTheFastSpeed) {
    overSerial();
    const Bytes image = pattern(1056, 8);
    ASSERT_TRUE(loadImage(image));
    ASSERT_TRUE(run(kOpAutomatic)) << log_.history;
    EXPECT_EQ(chip(kRsicvFlashBase, image.size()), image);
    // The run leaves the port closed even after it succeeds.
    EXPECT_FALSE(burner_->RsicvLink().serialPort().isOpen());  // closed on the way out
    EXPECT_NE(log_.history.find("Verify Success"), std::string::npos) << log_.history;
}

// ---- what a run tells the window, and why a step failed

// Every operation the window offers, as it passes and as it fails: the
// verdict last before the controls, progress within its range, and a failed
// run's reason once.
TEST_F(RsicvBurnerTest, EachOperationsEventsEndInOneVerdictWithTheReasonOnce) {
    ASSERT_TRUE(loadImage(pattern(0x1800, 5)));
    window_.sizeText = "0x400";
    window_.addressText = "0x10000000";
    dialogs_.fake.result = kDialogOk;
    struct Case {
        const char* name;
        uint8_t code;
        std::string reason;
    };
    // The erase reason differs because erase reports its own failure text when no chip answers;
    // every other operation reports the connection text.
    const Case cases[] = {
        {"erase", kOpErase, "Failed to erase"},    {"program", kOpProgram, kNoChip}, {"verify", kOpVerify, kNoChip},
        {"read", kOpRead, kNoChip},                {"automatic", kOpAutomatic, kNoChip}, {"test", kOpTest, kNoChip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Verify and read find the chip programmed.
        newChip();
        loader().knobs = {};
        ASSERT_TRUE(run(kOpProgram)) << log_.history;
        events_.clear();
        EXPECT_TRUE(run(c.code)) << log_.history;
        ExpectRunEvents(events_.events(), true);

        events_.clear();
        // With the chip absent, the same operation must fail with a single verdict and its reason
        // once.
        loader().knobs.absent = true;
        EXPECT_FALSE(run(c.code));
        ExpectRunEvents(events_.events(), false, c.reason);
    }
    loader().knobs = {};

    // The download, into the stand-alone programmer.
    auto tq = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Tq, "SIMTQ01", &clock_);
    tq->addHandler(std::make_shared<sim::RsicvBridgeHandler>());
    // This backend scope replaces the fixture's one until the test ends, and the burner is
    // attached to it through device index 1.
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(tq)};
    burner_->Attach(&window_, kChip, DeviceSelection::fromIndex(1));
    events_.clear();
    EXPECT_TRUE(runAsTheWindow(*burner_, events_, kDownloadButton, readBuffer_)) << log_.history;
    ExpectRunEvents(events_.events(), true);
    // The programmer refuses the first piece of the project.
    tq->scriptFault({sim::FaultKind::WriteFails, 1, [](const sim::Message& m) { return m[0] == 0xF6; }});
    events_.clear();
    EXPECT_FALSE(runAsTheWindow(*burner_, events_, kDownloadButton, readBuffer_));
    ExpectRunEvents(events_.events(), false, "Failed to earse write FLASH!");
}

// How the request ended, on whichever road carried it, is the failed step's
// cause, with the address the step had reached; a chip or data that
// disagreed over a working road is a mismatch. The bridge only carries the
// loader's frames, and a serial port has no programmer behind it: their
// causes say so, the port by its path. A step whose line names the chip
// gets no cause of the chip's own silence or refusal.
TEST_F(RsicvBurnerTest, AFailedStepsCauseIsHowItsRequestEndedOnEitherRoad) {
    ASSERT_TRUE(loadImage(pattern(0x800, 6)));
    window_.sizeText = "0x400";
    window_.addressText = "0x10000000";
    // The step lambdas call burner methods directly, so stepFailure must open the road for them
    // beforehand.
    const auto program = [&] { return burner_->Program(); };
    const auto verify = [&] { return burner_->Verify(); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> step;
        // Where the two roads differ, the bridge reports NoAnswerThrough and the port reports
        // NoAnswer, as in the cut-short read.
        StepCause bridge;  // the cause over the programmer's bridge
        StepCause serial;  // and over a serial port
        std::optional<uint32_t> address;
        std::string text;
    };
    const Case common[] = {
        {"no chip answers the handshake", [&] { loader().knobs.absent = true; }, program, StepCause::Mismatch,
         StepCause::Mismatch, std::nullopt, kNoChip},
        {"the chip refuses a write", [&] { loader().knobs.failWriteAt = 2; }, program, StepCause::WrongReply,
         StepCause::WrongReply, 0x10000400, "Failed to write! Address 0x10000400"},
        {"a read reply cut short", [&] { loader().knobs.readCutTo = 100; }, verify, StepCause::NoAnswerThrough,
         StepCause::NoAnswer, 0x10000000, "Failed to read! Address 0x10000000"},
        {"the chip holds other data", [] {}, verify, StepCause::Mismatch, StepCause::Mismatch, 0x10000000,
         "Verify failed! Address 0x10000000"},
        {"a chip of another kind", [&] { loader().knobs.chipId = 0x33; },
         [&] { return burner_->Read(0, readBuffer_.data(), readBuffer_.size(), 0); }, StepCause::Mismatch,
         StepCause::Mismatch, std::nullopt, "CP_ID Error!"},
    };
    const auto check = [&](const Case& c, bool serial, const std::string& port) {
        SCOPED_TRACE(c.name);
        newChip();
        loader().knobs = {};
        c.arrange();
        const std::optional<StepResult> failure = stepFailure(c.step);
        const StepCause cause = serial ? c.serial : c.bridge;
        // This checks the cause, the address and the failure text together.
        ExpectStepFailure(failure, cause, c.address, c.text);
        // Only a cause of the link's own names the port.
        const bool linkCause = cause != StepCause::Mismatch;
        if (failure) {
            // Over the bridge the port argument is empty, so via stays empty for every cause on
            // that road.
            EXPECT_EQ(failure->via, linkCause ? port : std::string());
        }
    };

    {
        SCOPED_TRACE("over the bridge");
        for (const Case& c : common) check(c, false, {});
        check({"a report not written", [] {},
               [&] {
                   // The fault is scripted inside the step, after stepFailure has opened the link,
                   // so it hits the erase's report and not the link setup.
                   sim_->scriptFault({sim::FaultKind::WriteFails, 1, {}});
                   return burner_->Erase();
               },
               StepCause::NotSent, StepCause::NotSent, std::nullopt, "Failed to erase"},
              false, {});
    }

    SCOPED_TRACE("over a serial port");
    overSerial();
    // The path the port's failures must name as via, taken without the descriptive prefix.
    const std::string port = server_->slavePath();
    for (const Case& c : common) check(c, true, port);
    const std::string gone = "/dev/quenlor-no-such-tty";
    // Renaming the port to a device that does not exist makes the open fail. The failure is
    // NotSent, and via names that path.
    check({"a port that does not open", [&] { portName_ = "Gone (" + gone + ")"; }, program, StepCause::NotSent,
           StepCause::NotSent, std::nullopt, kNoChip},
          true, gone);
    loader().knobs = {};
}

}  // namespace
}  // namespace quenlor
