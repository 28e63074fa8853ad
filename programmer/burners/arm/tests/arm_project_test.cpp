// The ARM and RISC-V project files and their download into the simulated
// stand-alone programmer, with the programmer's limit area.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/arm/testing/project_snapshot.h"
#include "programmer/core/log_output.h"
#include "programmer/core/project_codec.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

namespace proto = corvix::protocol;
using Bytes = std::vector<uint8_t>;
using std::chrono::seconds;

// Tests, run once for the ARM family and once for the RISC-V family, that a burner saves its
// records into a coded project file of fixed size, reopens that file on a fresh burner, refuses
// altered files, and downloads every record into a simulated stand-alone programmer whose memory
// the tests read back. The fixture builds a temporary DEV folder with one device file per family
// and fixes the process clock at kStamp. It also routes log output into a text pane and reaches
// the simulated TQ through a simulated backend. fill puts a distinct pattern in every record, save
// and plainOf round-trip files through the codec, and download opens the link, selects the family
// and runs one download with the log and request journal cleared. limit and programmerArea set the
// project's download limit and the programmer's stamp and count areas, which decide whether a
// limited download may go ahead.
constexpr const char* kArmChip = "TZA100";
constexpr const char* kRsicvChip = "TZR100";
constexpr const char* kArmDevice =
    "[MCU]\nSerial=1\n[ROM]\nSIZE =0x10000\nCodeStartAddr=0x08000000\n[SIZE]\nSECTOR=1024\n";
constexpr const char* kRsicvDevice =
    "[MCU]\nCP_ID=0x32\n[FLASH]\nARR=0x10000000\nValid=1\n[OTP]\nARR=0x1F800000\nValid=0\n[RAM]\nARR=0x20000000\n"
    "[BOOTLOADER]\nARR=0x20000000\n";
// Used both as the clock's seconds in SetUp and as the stamp limit() writes into the project
// header. Every stamp entry checked in the programmer's limit area must equal it.
constexpr uint32_t kStamp = 0x5A001234;
// A saved file is exactly the plain project image plus the codec header. The size cases in the
// crafted-file test expect log lines naming one byte less and one byte more than this.
constexpr size_t kFileSize = kArmProjectImageSize + CProjectCodec::kHeaderSize;
constexpr uint32_t kOther = 0x11110000;  // another limited file's stamp

// The i*13 term repeats every 256 bytes, and the i>>9 term shifts each 512-byte block by one, so
// far blocks differ. For example, with seed 3 byte 0 is 3 and byte 512 is 4. Each record gets its
// own seed, so a record landing in the wrong place shows.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
    return b;
}

// Takes the record's bytes as laid out in memory, padding included, or only its first length
// bytes. These are compared with what the programmer holds.
template <typename T>
Bytes bytesOf(const T& record, size_t length = sizeof(T)) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + length);
}

// Little-endian read of four bytes at at. For example, 34 12 00 5A gives 0x5A001234, which is
// kStamp.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

using Snapshot = ArmProjectSnapshot;

// Parameterised by the burner family id. Every test gets its own temporary directory, simulated
// TQ, fake window and burner.
class ArmProjectTest : public ::testing::TestWithParam<int> {
public:  // the case tables set the fixture up
    // The clock is installed before the burner is made, the device files are written before
    // LoadConfig, and the executable dir points at the temporary dir. That way a burner that has
    // loaded no device file finds this DEV folder.
    void SetUp() override {
        g_bSerialLink = false;
        // The TQ keeps a journal of requests, which erasedProjectMemory and the download checks
        // scan.
        tq_->keepJournal();
        clock_.set(std::chrono::system_clock::time_point(seconds(kStamp)));
        setProcessClockForTesting(&clock_);
        dev_ = dir_.path() + "/DEV";
        std::filesystem::create_directories(dev_ + "/ARM");
        std::filesystem::create_directories(dev_ + "/RSICV");
        std::filesystem::copy(std::string(QUENLOR_DEV_DIR) + "/RSICV/Burnfiles", dev_ + "/RSICV/Burnfiles",
                              std::filesystem::copy_options::recursive);
        ASSERT_TRUE(writeFileAtomically(dev_ + "/ARM/" + std::string(kArmChip) + ".ini", kArmDevice));
        ASSERT_TRUE(writeFileAtomically(dev_ + "/RSICV/" + std::string(kRsicvChip) + ".ini", kRsicvDevice));
        setExecutableDirForTesting(dir_.path());
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        CLogOutput::Instance().SetSink(&log_.sink);
        window_.autoMassMode = false;
        tq_->addHandler(bridge_);
        // The TQ's twelve-byte U_ID. The bound-id cases copy it into the config to make a match.
        tq_->uid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        burner_ = fresh();
        // Loads the device file for chip() into the fixture's burner; a failure stops the test
        // here.
        ASSERT_TRUE(burner_->LoadConfig(dev_, true));
    }
    // The burner is released first, so it is gone before the sink, executable dir and clock it may
    // use are reset.
    void TearDown() override {
        burner_.reset();
        CLogOutput::Instance().SetSink(nullptr);
        setExecutableDirForTesting("");
        setProcessClockForTesting(nullptr);
    }

    bool rsicv() const { return GetParam() == kBurnerRsicv; }
    const char* chip() const { return rsicv() ? kRsicvChip : kArmChip; }
    // Makes a new burner of the parameter's family, attached to the shared fake window with chip()
    // and device index 1. It has not loaded a device file, so OpenProject has to find one itself.
    std::unique_ptr<CArmBurner> fresh() {
        std::unique_ptr<CArmBurner> b = rsicv() ? std::make_unique<CRsicvBurner>(*profile_)
                                                : std::make_unique<CArmBurner>(*profile_);
        // The tests search the log for the texts this language gives.
        b->m_language = 1033;
        b->Attach(&window_, chip(), DeviceSelection::fromIndex(1));
        return b;
    }
    // Only valid when rsicv() holds; on an ARM burner the static_cast would name the wrong type.
    CRsicvBurner& risc() { return static_cast<CRsicvBurner&>(*burner_); }
    // Writes value, width bytes wide, at a byte offset in the config record.
    void setField(size_t offset, size_t width, uint32_t value) { burner_->Config().Set(offset, width, false, value); }

    // A project with something in every record.
    void fill(uint32_t codeLength = 0x2000) {
        CArmBurner& b = *burner_;
        b.Config().serialNumber.set(0x1122334455667788ull);
        b.Config().burnLimit.set(5000);
        b.Config().sectorSelect[3] = 0x5A;
        const Bytes code = pattern(codeLength, 3);
        std::copy(code.begin(), code.end(), b.CodeImage().begin());
        const Bytes option = pattern(kArmOptionDataSize, 9);
        std::copy(option.begin(), option.end(), b.OptionData().begin());
        const Bytes info = pattern(1024, 21);
        std::copy(info.begin(), info.end(), b.ProgrammerInfo().begin());
        const Bytes stamps = pattern(kLimitStampAreaSize, 40);
        std::copy(stamps.begin(), stamps.end(), b.LimitArea().stamps.begin());
        // These 7s are the burner's own copy. An unlimited download must not put them into the
        // programmer's count area, as the first download test checks at its end.
        b.LimitArea().counts.fill(7);
        if (rsicv()) {
            setField(kRsicvImageLength32, 4, codeLength);
            setField(kRsicvImageLength1K, 4, codeLength);
            setField(kRsicvLoaderLength, 4, 256);
            const Bytes loader = pattern(kRsicvLoaderSize, 77);
            std::copy(loader.begin(), loader.end(), risc().LoaderArea().begin());
        } else {
            b.DeviceInfo().imageLength.set(codeLength);
        }
        // Runs last, so the checksums cover every record changed above.
        b.UpdateChecksums();
    }
    Snapshot snapshot(CArmBurner& b) { return ArmProjectSnapshot::of(b); }
    // Uses EXPECT rather than ASSERT, so a failed save still returns the path and the test goes on
    // to its later checks.
    std::string save(const std::string& name = "p.qpf") {
        const std::string path = dir_.path() + "/" + name;
        EXPECT_TRUE(burner_->SaveProject(path));
        return path;
    }
    // Reads and decodes without checking either result, so it is only for files known to be good.
    Bytes plainOf(const std::string& path) {
        const auto stored = readFile(path);
        const auto plain = CProjectCodec().Decode(
            std::span(reinterpret_cast<const uint8_t*>(stored->data()), stored->size()));
        return *plain;
    }
    // Encodes an altered plain image with the codec. The file then passes the codec's own header
    // check, and the burner's content checks are the ones hit.
    std::string writeEncoded(const Bytes& plain, const std::string& name) {
        const Bytes stored = CProjectCodec().Encode(plain);
        const std::string path = dir_.path() + "/" + name;
        EXPECT_TRUE(writeFileAtomically(path, std::string(stored.begin(), stored.end())));
        return path;
    }

    // The download through the real link, opened on the simulated TQ as the
    // download worker opens it.
    bool download() {
        CUsbPackage& link = *burner_->m_pLink;
        if (!link.Open(kTqVendorId, kProgrammerProductId, "", 1000) || !burner_->Choice(burner_->ChoiceFamily()))
            return false;
        log_.history.clear();
        tq_->clearJournal();
        const bool ok = burner_->DownloadToProgrammer();
        burner_->Close();
        return ok;
    }
    // Two request shapes count as an erase: a service request for EraseFlash, and a 65-byte report
    // with 0xFE after the first byte and a zero last byte. Journal entries carry one byte ahead of
    // the message that the fault matchers index from 0.
    bool erasedProjectMemory() const {
        for (const auto& r : tq_->requests()) {
            if (r.size() > 3 && r[1] == proto::kServicePrefix &&
                r[2] == static_cast<uint8_t>(proto::Service::EraseFlash))
                return true;
            if (r.size() == 65 && r[1] == 0xFE && r[64] == 0) return true;
        }
        return false;
    }
    // Reads n bytes of the TQ's project memory directly, bypassing the burner.
    Bytes programmer(uint32_t address, size_t n) const {
        Bytes out(n);
        tq_->projectMemory().read(address, out);
        return out;
    }
    // Sets the limit in the config and in header byte 0, and kStamp little-endian in header bytes
    // 1 to 4. For example, limit(3) gives a header starting 03 34 12 00 5A.
    void limit(uint8_t downloads) {
        burner_->Config().downloadLimit = downloads;
        burner_->ProjectHeader()[0] = downloads;
        for (int i = 0; i < 4; ++i) burner_->ProjectHeader()[1 + i] = static_cast<uint8_t>(kStamp >> (8 * i));
    }
    // Both areas start as all 0xFF. Stamp word 0 holds next, and the entries follow from word 1
    // with their counts at the same index. In the cases next is the byte offset of the last entry:
    // programmerArea(8, {{kOther,4},{kStamp,2}}) puts kOther at bytes 4..7 and kStamp at 8..11,
    // with counts[1]=4 and counts[2]=2.
    void programmerArea(uint32_t next, std::initializer_list<std::pair<uint32_t, uint8_t>> entries) {
        Bytes stamps(kLimitStampAreaSize, 0xFF), counts(kLimitCountAreaSize, 0xFF);
        for (int i = 0; i < 4; ++i) stamps[i] = static_cast<uint8_t>(next >> (8 * i));
        size_t entry = 1;
        for (const auto& [stamp, count] : entries) {
            for (int i = 0; i < 4; ++i) stamps[entry * 4 + i] = static_cast<uint8_t>(stamp >> (8 * i));
            counts[entry++] = count;
        }
        tq_->projectMemory().write(kLimitStampAddress, stamps);
        tq_->projectMemory().write(kLimitCountAddress, counts);
    }

    ScopedTempDir dir_;
    std::string dev_;
    ManualClock clock_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    FakeMainWindowServices window_;
    ScopedFakeSettingsDialogs dialogs_;
    // Holds a pointer to clock_. clock_ is declared earlier, so it is built before tq_ and
    // destroyed after it. backend_ is initialised from tq_, so it must be declared after it.
    std::shared_ptr<sim::SimulatedProgrammer> tq_ =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Tq, "SIMTQ01", &clock_);
    // Registered as a handler on tq_ in SetUp.
    std::shared_ptr<sim::RsicvBridgeHandler> bridge_ = std::make_shared<sim::RsicvBridgeHandler>();
    // For the fixture's lifetime, the link is served by the simulated tq_.
    corvix::ScopedBackend backend_{corvix::makeSimulatedBackend(tq_)};
    std::unique_ptr<CArmBurner> burner_;
};

// Gives each test one Arm and one Rsicv instance.
INSTANTIATE_TEST_SUITE_P(Families, ArmProjectTest, ::testing::Values(int{kBurnerArm}, int{kBurnerRsicv}),
                         [](const auto& info) { return info.param == kBurnerArm ? "Arm" : "Rsicv"; });

// ---- the project file

TEST_P(ArmProjectTest, SavedProjectsOpenToEveryRecordOnAFreshBurnerFromTheProgramsDevFolder) {
    fill();
    limit(3);
    const Snapshot saved = snapshot(*burner_);
    const std::string path = save();
    EXPECT_EQ(std::filesystem::file_size(path), kFileSize);

    // A burner of a family just switched to has loaded no device file: the
    // program's own DEV folder serves it.
    std::unique_ptr<CArmBurner> opened = fresh();
    // Clearing the name makes OpenProject take the chip name from the file, which is checked next.
    opened->m_strChipName.clear();
    ASSERT_TRUE(opened->OpenProject(path)) << log_.history;
    EXPECT_EQ(opened->m_strChipName, chip());
    EXPECT_TRUE(opened->MenuFacts().deviceReady);
    EXPECT_TRUE(snapshot(*opened) == saved);
    // Without a password the window's last burn mode is reapply; the password test expects
    // production mode instead.
    EXPECT_EQ(window_.burnModes.back(), (std::pair<int, int>{GetParam(), kModeReapply}));
    EXPECT_TRUE(dialogs_.fake.calls.empty());
}

// The first two saves fall in the same clock second and must be byte-equal. After one second the
// stored bytes differ in over half the file, yet the plain header still carries kStamp and both
// files open to equal records.
TEST_P(ArmProjectTest, SavesWithinOneSecondAreEqualAndLaterOnesDifferButOpenTheSame) {
    fill();
    limit(2);
    const std::string first = save("a.qpf");
    const std::string second = save("b.qpf");
    EXPECT_EQ(readFile(first), readFile(second));
    clock_.advance(std::chrono::milliseconds(1000));
    const std::string third = save("c.qpf");
    const auto a = readFile(first), c = readFile(third);
    size_t differing = 0;
    for (size_t i = 0; i < a->size(); ++i) differing += (*a)[i] != (*c)[i];
    // More than half of the bytes differing shows the save second changes the stored bytes
    // throughout the file, not just in a few places.
    EXPECT_GT(differing, a->size() / 2);
    // The stamp of the same limit stays: the later save is the same file for a programmer.
    EXPECT_EQ(le32(plainOf(third), 1), kStamp);

    std::unique_ptr<CArmBurner> x = fresh(), y = fresh();
    ASSERT_TRUE(x->OpenProject(first));
    ASSERT_TRUE(y->OpenProject(third));
    EXPECT_TRUE(snapshot(*x) == snapshot(*y));
}

TEST_P(ArmProjectTest, CraftedFilesAreRefusedBeforeAnyRecordIsTaken) {
    fill();
    const std::string good = save();
    const Bytes plain = plainOf(good);
    // armToo false marks checks that only the RISC-V family makes: the loader length, the two
    // image length fields and the loader CRC.
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* line;
        bool armToo;
    };
    // Copies the good plain image, applies one change and re-encodes it, so only that change can
    // cause the refusal.
    const auto mutated = [&](std::function<void(Bytes&)> change, const char* name) {
        Bytes p = plain;
        change(p);
        return writeEncoded(p, name);
    };
    // Zeros the whole chip name field at the config start before writing the new name, so no part
    // of the old name is left behind.
    const auto named = [&](const std::string& chipName) {
        return [&, chipName](Bytes& p) {
            std::fill_n(p.begin() + kArmProjectConfigAt, kArmChipNameMax, 0);
            std::copy(chipName.begin(), chipName.end(), p.begin() + kArmProjectConfigAt);
        };
    };
    // Writes value little-endian over width bytes at a config offset. For example, configByte(284,
    // 101, 1) sets one byte to 101, the case named as 101 bound ids.
    const auto configByte = [](size_t offset, uint32_t value, size_t width) {
        return [=](Bytes& p) {
            for (size_t i = 0; i < width; ++i)
                p[kArmProjectConfigAt + offset + i] = static_cast<uint8_t>(value >> (8 * i));
        };
    };
    const std::string stored = *readFile(good);
    const char* format = "The file format is incorrect";
    // The first three files are written just below: one byte cut off, one byte added, and the
    // first stored byte replaced. The rest are re-encoded mutations. Each make returns the path to
    // open, and line is the log text expected.
    const std::vector<Case> cases = {
        {"one byte short", [&] { return dir_.path() + "/s.qpf"; }, "file size 1063951", true},
        {"one byte long", [&] { return dir_.path() + "/l.qpf"; }, "file size 1063953", true},
        {"codec header", [&] { return dir_.path() + "/h.qpf"; }, "header is damaged", true},
        {"no maker mark", [&] { return mutated(named("AB100"), "m.qpf"); }, format, true},
        {"the Flash chips' mark", [&] { return mutated(named("VX32F030C8"), "v.qpf"); }, format, true},
        {"path in the name", [&] { return mutated(named("TZ/../../x"), "d.qpf"); }, format, true},
        {"no device file", [&] { return mutated(named("TZNONE"), "n.qpf"); }, format, true},
        {"101 bound ids", [&] { return mutated(configByte(284, 101, 1), "b.qpf"); }, format, true},
        {"loader of 513 bytes", [&] { return mutated(configByte(kRsicvLoaderLength, 513, 4), "o.qpf"); },
         "The file format is incorrect", false},
        {"image length at 87", [&] { return mutated(configByte(kRsicvImageLength1K, 0x100400, 4), "i.qpf"); },
         "The file format is incorrect", false},
        {"image length at 131", [&] { return mutated(configByte(kRsicvImageLength32, 0x100020, 4), "j.qpf"); },
         "The file format is incorrect", false},
        {"loader CRC", [&] { return mutated([](Bytes& p) { p[kRsicvProjectLoaderAt] ^= 1; }, "c.qpf"); },
         "bootloader CRC检验失败", false},
    };
    // The name without the mark is refused even with a device file of its own.
    ASSERT_TRUE(writeFileAtomically(dev_ + "/ARM/VX32F030C8.ini", kArmDevice));
    ASSERT_TRUE(writeFileAtomically(dev_ + "/RSICV/VX32F030C8.ini", kRsicvDevice));
    ASSERT_TRUE(writeFileAtomically(dir_.path() + "/s.qpf", stored.substr(0, stored.size() - 1)));
    ASSERT_TRUE(writeFileAtomically(dir_.path() + "/l.qpf", stored + "x"));
    // Replacing the first stored byte is expected to give the damaged-header text.
    ASSERT_TRUE(writeFileAtomically(dir_.path() + "/h.qpf", std::string(1, '\x20') + stored.substr(1)));
    // Each refusal must log its text, report a single Fail and leave the code image all 0xFF with
    // no chip name, so nothing from the file is kept.
    for (const Case& c : cases) {
        if (!c.armToo && !rsicv()) continue;
        SCOPED_TRACE(c.name);
        // Refilling before each case means cleared records come from this refusal and not from the
        // one before.
        fill();
        log_.history.clear();
        window_.resultStates.clear();
        EXPECT_FALSE(burner_->OpenProject(c.make()));
        EXPECT_NE(log_.history.find(c.line), std::string::npos) << log_.history;
        EXPECT_EQ(window_.resultStates, std::vector<unsigned>{kResultFail});
        // Nothing of the file is used; the records are cleared.
        EXPECT_TRUE(std::all_of(burner_->CodeImage().begin(), burner_->CodeImage().end(),
                                [](uint8_t b) { return b == 0xFF; }));
        EXPECT_TRUE(burner_->GetChipName().empty());
    }
    // The no-device-file case must not create the device file it looked for.
    EXPECT_FALSE(std::filesystem::exists(dev_ + "/ARM/TZNONE.ini"));
    EXPECT_FALSE(std::filesystem::exists(dev_ + "/RSICV/TZNONE.ini"));

    // With a catalogue, the chip must be one of the family's.
    window_.chips[static_cast<uint8_t>(GetParam())] = {"TZOTHER"};
    EXPECT_FALSE(burner_->OpenProject(good));
    window_.chips[static_cast<uint8_t>(GetParam())] = {"TZOTHER", chip()};
    EXPECT_TRUE(burner_->OpenProject(good)) << log_.history;
}

TEST_P(ArmProjectTest, AFileThatCannotBeWrittenIsAFalseSave) {
    fill();
    // The parent folder does not exist, so the write fails; the save reports false and logs why.
    EXPECT_FALSE(burner_->SaveProject(dir_.path() + "/missing/p.qpf"));
    EXPECT_NE(log_.history.find("Not saved: "), std::string::npos) << log_.history;
}

// A nonzero password byte makes the opened project select production mode without asking. Only
// CheckFilePassword opens the password dialog.
TEST_P(ArmProjectTest, APasswordedProjectOpensInProductionAndAsksOnlyWhenModeZeroIsChosen) {
    fill();
    burner_->Config().password[2] = 0x01;
    const std::string path = save();
    std::unique_ptr<CArmBurner> opened = fresh();
    ASSERT_TRUE(opened->OpenProject(path));
    EXPECT_EQ(window_.burnModes.back(), (std::pair<int, int>{GetParam(), kModeProductionByte}));
    EXPECT_TRUE(dialogs_.fake.calls.empty());

    struct Case {
        int result;
        std::array<uint8_t, 3> typed;
        bool ok;
        size_t messages;
    };
    // Cases: the right password passes silently, a wrong one fails with one message, Cancel fails
    // with one message, and a failed dialog fails with no message.
    for (const Case c : {Case{kDialogOk, {0, 0, 1}, true, 0}, Case{kDialogOk, {0, 0, 2}, false, 1},
                         Case{kDialogCancel, {0, 0, 1}, false, 1}, Case{kDialogFailed, {0, 0, 1}, false, 0}}) {
        window_.messages.clear();
        dialogs_.fake.result = c.result;
        dialogs_.fake.armPassword = c.typed;
        EXPECT_EQ(opened->CheckFilePassword(), c.ok);
        ASSERT_EQ(window_.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(window_.messages[0].text, "Password is wrong!");
        }
    }
    // Without a password nothing is asked.
    dialogs_.fake.calls.clear();
    opened->Config().password[2] = 0;
    EXPECT_TRUE(opened->CheckFilePassword());
    EXPECT_TRUE(dialogs_.fake.calls.empty());
}

// Builds an old-layout file by hand: layoutMark 0, an image length of 0x800 and the code at the
// old code offset. Opening it logs the old-format text, takes the code and device info, keeps the
// burner's programmer info and limit counts, and sets layoutMark to 2. The resaved file reopens
// without that text. The test is not in the fixture, so it sets and resets the sink and executable
// dir itself.
TEST(ArmProjectLayout, AnOldLayoutFileOpensWithItsCodeAndIsSavedInTheNewOne) {
    ScopedTempDir dir;
    const std::string dev = dir.path() + "/DEV";
    std::filesystem::create_directories(dev + "/ARM");
    ASSERT_TRUE(writeFileAtomically(dev + "/ARM/" + std::string(kArmChip) + ".ini", kArmDevice));
    ProfileStore profile(kCompanyKey, "vx-programmer", dir.path() + "/config");
    setExecutableDirForTesting(dir.path());
    TextLogPane log;
    CLogOutput::Instance().SetSink(&log.sink);
    CArmBurner burner(profile);
    burner.m_language = 1033;
    burner.m_strChipName = kArmChip;
    ASSERT_TRUE(burner.LoadConfig(dev, true));

    // The image starts zero-filled, so only the records copied in below carry data.
    Bytes plain(kArmProjectImageSize, 0);
    ArmChipConfig config = burner.Config();
    config.layoutMark = 0;
    std::memcpy(plain.data() + kArmProjectConfigAt, &config, sizeof config);
    ArmDeviceInfo info = burner.DeviceInfo();
    info.imageLength.set(0x800);
    std::memcpy(plain.data() + kArmProjectDeviceInfoAt, &info, sizeof info);
    const Bytes code = pattern(kArmCodeImageSize, 5);
    std::copy(code.begin(), code.end(), plain.begin() + kArmOldProjectCodeAt);
    const Bytes stored = CProjectCodec().Encode(plain);
    const std::string path = dir.path() + "/old.qpf";
    ASSERT_TRUE(writeFileAtomically(path, std::string(stored.begin(), stored.end())));

    // These values show whether opening the old file overwrites these records; it must not.
    burner.ProgrammerInfo().fill(0x44);
    burner.LimitArea().counts.fill(0x33);
    ASSERT_TRUE(burner.OpenProject(path));
    EXPECT_NE(log.history.find("This file is old and the content format is incompatible"), std::string::npos);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), burner.CodeImage().begin()));
    EXPECT_EQ(burner.DeviceInfo().imageLength.get(), 0x800u);
    EXPECT_EQ(burner.ProgrammerInfo()[0], 0x44);
    EXPECT_EQ(burner.LimitArea().counts[0], 0x33);
    EXPECT_EQ(burner.Config().layoutMark, 2);

    const std::string again = dir.path() + "/new.qpf";
    ASSERT_TRUE(burner.SaveProject(again));
    log.history.clear();
    CArmBurner reopened(profile);
    ASSERT_TRUE(reopened.OpenProject(again));
    EXPECT_EQ(log.history.find("old"), std::string::npos);
    // The reopened code is compared over its first 0x10000 bytes, the device file's ROM size.
    EXPECT_TRUE(std::equal(code.begin(), code.begin() + 0x10000, reopened.CodeImage().begin()));
    EXPECT_EQ(reopened.ProgrammerInfo()[0], 0x44);
    CLogOutput::Instance().SetSink(nullptr);
    setExecutableDirForTesting("");
}

// Program and the download send the image length the project held; an ARM
// length beyond the chip is cut to its code size.
TEST_P(ArmProjectTest, AnOpenedProjectKeepsItsImageLengthWithinTheChip) {
    fill(0x3000);
    const std::string path = save();
    std::unique_ptr<CArmBurner> opened = fresh();
    ASSERT_TRUE(opened->OpenProject(path));
    // RISC-V keeps the length in two config fields, and both must keep 0x3000; cutting a long
    // length is checked for ARM only.
    if (rsicv()) {
        EXPECT_EQ(opened->Config().Get(kRsicvImageLength32, 4, false), 0x3000u);
        EXPECT_EQ(opened->Config().Get(kRsicvImageLength1K, 4, false), 0x3000u);
        return;
    }
    EXPECT_EQ(opened->DeviceInfo().imageLength.get(), 0x3000u);
    Bytes plain = plainOf(path);
    // Sets the stored length bytes to 00 00 10 00, which is 0x100000. Opening must cut it to the
    // device file's 0x10000.
    for (int i = 0; i < 4; ++i)
        plain[kArmProjectDeviceInfoAt + offsetof(ArmDeviceInfo, imageLength) + i] = i == 2 ? 0x10 : 0;
    ASSERT_TRUE(opened->OpenProject(writeEncoded(plain, "long.qpf")));
    EXPECT_EQ(opened->DeviceInfo().imageLength.get(), 0x10000u);
}

// An opened ARM project programs its image: Program sends what the file held.
TEST(ArmProjectProgram, AnOpenedProjectProgramsItsImage) {
    // Uses a Link-kind programmer rather than the TQ. One burner saves 0x1400 bytes of code, and a
    // second burner opens that file and programs it, so the chip's memory shows only what the file
    // held.
    ScopedTempDir dir;
    const std::string dev = dir.path() + "/DEV";
    std::filesystem::create_directories(dev + "/ARM");
    ASSERT_TRUE(writeFileAtomically(dev + "/ARM/" + std::string(kArmChip) + ".ini", kArmDevice));
    ProfileStore profile(kCompanyKey, "vx-programmer", dir.path() + "/config");
    ManualClock clock;
    auto link = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "L1", &clock);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(link)};
    FakeMainWindowServices window;
    window.autoMassMode = false;
    CArmBurner saver(profile);
    saver.Attach(&window, kArmChip, DeviceSelection{});
    ASSERT_TRUE(saver.LoadConfig(dev, true));
    const Bytes code = pattern(0x1400, 1);
    std::copy(code.begin(), code.end(), saver.CodeImage().begin());
    saver.DeviceInfo().imageLength.set(0x1400);
    const std::string path = dir.path() + "/p.qpf";
    ASSERT_TRUE(saver.SaveProject(path));

    CArmBurner burner(profile);
    burner.Attach(&window, kArmChip, DeviceSelection{});
    ASSERT_TRUE(burner.LoadConfig(dev, true));
    ASSERT_TRUE(burner.OpenProject(path));
    // Only the code area is selected for Program.
    burner.Config().areaFlags = kArmAreaProgramCode;
    ASSERT_TRUE(burner.m_pLink->Open(kLinkVendorId, kProgrammerProductId, "", 1000));
    ASSERT_TRUE(burner.Program());
    // ASSERT stops at the first differing byte and reports its index, starting from the device
    // file's CodeStartAddr.
    for (uint32_t i = 0; i < code.size(); ++i) ASSERT_EQ(link->chip().memory.at(0x08000000 + i), code[i]) << i;
}

// ---- the download

TEST_P(ArmProjectTest, ADownloadPutsEveryRecordAtItsProgrammerAddress) {
    fill(0x2000);
    // These zeros must read back as 0xFF, showing the erase reached past the new project's
    // records.
    tq_->projectMemory().write(0x30000, Bytes(16, 0x00));  // an older project's remains
    ASSERT_TRUE(download()) << log_.history;
    EXPECT_NE(log_.history.find("Start downloading..."), std::string::npos);
    EXPECT_NE(log_.history.find("Download finished"), std::string::npos);
    EXPECT_EQ(window_.resultStates.back(), kResultPass);
    // One step per 1024 bytes of code plus 16 for the records: 0x2000/1024 + 16 = 24.
    EXPECT_EQ(window_.progressRange, 0x2000 / 1024 + 16);
    EXPECT_EQ(window_.progressPos, 0x2000 / 1024 + 16);
    EXPECT_TRUE(erasedProjectMemory());
    EXPECT_EQ(programmer(0x30000, 16), Bytes(16, 0xFF));

    CArmBurner& b = *burner_;
    // Layout checked below: config at 0, option data at 3072, device info at 4096, code at
    // 0x20000, and the first 256 bytes of programmer info in the information memory. The 1024
    // bytes after the image length stay 0xFF.
    EXPECT_EQ(programmer(0, 3072), bytesOf(b.Config()));
    EXPECT_EQ(programmer(3072, 1024), Bytes(b.OptionData().begin(), b.OptionData().end()));
    EXPECT_EQ(programmer(0x20000, 0x2000), Bytes(b.CodeImage().begin(), b.CodeImage().begin() + 0x2000));
    EXPECT_EQ(programmer(0x20000 + 0x2000, 1024), Bytes(1024, 0xFF));
    Bytes info(256);
    tq_->informationMemory().read(0, info);
    EXPECT_EQ(info, Bytes(b.ProgrammerInfo().begin(), b.ProgrammerInfo().begin() + 256));
    if (rsicv()) {
        // RISC-V sends only 3584 bytes of device info and puts the 256-byte loader at 7680; the 32
        // bytes after the loader stay 0xFF.
        EXPECT_EQ(programmer(4096, 3584), bytesOf(b.DeviceInfo(), 3584));
        EXPECT_EQ(programmer(7680, 256), Bytes(risc().LoaderArea().begin(), risc().LoaderArea().begin() + 256));
        EXPECT_EQ(programmer(7680 + 256, 32), Bytes(32, 0xFF));
        const uint32_t checksumLength = b.Config().Get(kRsicvChecksumImageLength, 4, false).value_or(0);
        ASSERT_GT(checksumLength, 0u);
        // Rounds the checksum image length up to a whole 32 bytes. For example, 0x2001 gives
        // (0x2001+31)/32*32 = 0x2020.
        const uint32_t raised = (checksumLength + 31) / 32 * 32;
        EXPECT_EQ(programmer(0x1FB800, raised),
                  Bytes(risc().ChecksumImageArea().begin(), risc().ChecksumImageArea().begin() + raised));
        // Every project write is a 32-byte programmer report; 232 ends the download.
        for (const auto& r : tq_->requests())
            EXPECT_FALSE(r[1] == proto::kServicePrefix && r[2] == static_cast<uint8_t>(proto::Service::WriteFlash));
        EXPECT_EQ(tq_->requests().back()[1], 232);
    } else {
        EXPECT_EQ(programmer(4096, 4096), bytesOf(b.DeviceInfo()));
        EXPECT_EQ(tq_->chip().lastOtherCommand, 232u);
    }
    // Without a limit the programmer's area is written back as it was read.
    EXPECT_EQ(programmer(kLimitCountAddress, 1024), Bytes(1024, 0xFF));
}

TEST_P(ArmProjectTest, ImageLengthZeroWritesTheRecordsAndTheBarRunsTo16) {
    // With no code, the bar range is 0/1024 + 16 = 16, the code area stays 0xFF and the config is
    // still written.
    fill(0);
    ASSERT_TRUE(download()) << log_.history;
    EXPECT_EQ(window_.progressRange, 16);
    EXPECT_EQ(window_.progressPos, 16);
    EXPECT_EQ(programmer(0x20000, 1024), Bytes(1024, 0xFF));
    EXPECT_EQ(programmer(0, 3072), bytesOf(burner_->Config()));
}

// Each case scripts a wrong reply to the first request of one step, in each family's message
// shape, and expects Fail, the step's log text and no finish line. The bar still ends at its full
// 24.
TEST_P(ArmProjectTest, AFaultAtEachStepEndsInFailWithItsText) {
    struct Case {
        const char* name;
        std::function<bool(const sim::Message&)> match;
        const char* line;
    };
    const bool r = rsicv();
    const auto service = [](proto::Service s) {
        return [s](const sim::Message& m) { return m[0] == proto::kServicePrefix && m[1] == static_cast<uint8_t>(s); };
    };
    const std::vector<Case> cases = {
        {"erase", r ? std::function<bool(const sim::Message&)>([](const sim::Message& m) { return m[0] == 0xFE; })
                    : service(proto::Service::EraseFlash),
         "Failed to earse FLASH!"},
        {"code write",
         r ? std::function<bool(const sim::Message&)>(
                 [](const sim::Message& m) { return m[0] == 0xF6 && m[1] == 0 && m[2] == 2 && m[3] == 0x04; })
           : [](const sim::Message& m) {
                 // 0x20400 is the second 1024-byte block of code, which starts at 0x20000.
                 return m[0] == proto::kServicePrefix && m[1] == static_cast<uint8_t>(proto::Service::WriteFlash) &&
                        proto::getLe64(&m[proto::kReqAddress]) == 0x20400;
             },
         "Failed to earse write FLASH!"},
        {"information block",
         r ? std::function<bool(const sim::Message&)>([](const sim::Message& m) { return m[0] == 0xE4 && m[63] == 0; })
           : [](const sim::Message& m) { return m[0] == 0xF2 && m[1] == 0xE4; },
         "Failed to earse write FLASH!"},
    };
    fill(0x2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults from the previous case are cleared, so only this case's step fails.
        tq_->clearFaults();
        tq_->scriptFault({sim::FaultKind::WrongAck, 1, c.match});
        window_.resultStates.clear();
        EXPECT_FALSE(download());
        EXPECT_NE(log_.history.find(c.line), std::string::npos) << log_.history;
        EXPECT_EQ(log_.history.find("Download finished"), std::string::npos);
        EXPECT_EQ(window_.resultStates, std::vector<unsigned>{kResultFail});
        EXPECT_EQ(window_.progressPos, 0x2000 / 1024 + 16);
    }
}

// Before each case, project memory is erased, faults and read corruption are cleared, and the
// buffers and device file are reloaded. fill and the case's setUp then decide the outcome. entry
// and left say where the project's stamp must be found afterwards and what count it must hold.
TEST_P(ArmProjectTest, TheLimitAreaDecidesEachDownload) {
    struct Case {
        const char* name;
        std::function<void(ArmProjectTest&)> setUp;
        bool ok;
        const char* line;
        bool erased;
        size_t entry;  // the project's stamp entry afterwards (0: none checked)
        uint8_t left;
    };
    const std::vector<Case> cases = {
        {"erased area", [](ArmProjectTest& t) { t.limit(3); }, true,
         "limited to 3 times, and there is 2 left.", true, 1, 2},
        {"found with downloads left",
         [](ArmProjectTest& t) {
             t.limit(3);
             t.programmerArea(8, {{kOther, 4}, {kStamp, 2}});
         },
         true, "limited to 3 times, and there is 1 left.", true, 2, 1},
        {"exhausted",
         [](ArmProjectTest& t) {
             t.limit(3);
             t.programmerArea(4, {{kStamp, 0}});
         },
         false, "The number of downloads has exceeded the maximum limit, please regenerate the file!", false, 1, 0},
        {"wrap to entry 1",
         [](ArmProjectTest& t) {
             t.limit(2);
             t.programmerArea(4092, {{kOther, 9}});
         },
         true, "limited to 2 times, and there is 1 left.", true, 1, 1},
        {"limit 0", [](ArmProjectTest& t) { t.programmerArea(4, {{kOther, 9}}); }, true, nullptr, true, 0, 0},
        {"stamp 0",
         [](ArmProjectTest& t) {
             t.limit(2);
             std::fill_n(t.burner_->ProjectHeader().begin() + 1, 4, 0);
         },
         true, nullptr, true, 0, 0},
        {"corrupted read-back",
         [](ArmProjectTest& t) {
             t.limit(3);
             t.tq_->corruptReadAt = kLimitCountAddress + 1;
         },
         false, "Failed to verify, address = 0x1D000", true, 0, 0},
        {"bound id matching",
         [](ArmProjectTest& t) {
             ArmChipConfig& c = t.burner_->Config();
             c.boundCount = 2;
             std::fill_n(c.boundIds[0], 12, 0x77);
             std::copy(t.tq_->uid.begin(), t.tq_->uid.end(), c.boundIds[1]);
         },
         true, nullptr, true, 0, 0},
        {"bound id not matching",
         [](ArmProjectTest& t) {
             t.burner_->Config().boundCount = 1;
             std::fill_n(t.burner_->Config().boundIds[0], 12, 0x77);
         },
         false, "U_ID is not included in the current program file, please reconfigure the file!", false, 0, 0},
        {"bound id unreadable",
         [](ArmProjectTest& t) {
             t.burner_->Config().boundCount = 1;
             std::copy(t.tq_->uid.begin(), t.tq_->uid.end(), t.burner_->Config().boundIds[0]);
             t.tq_->scriptFault({sim::FaultKind::NoReply, 10, [](const sim::Message& m) {
                                     return std::equal(m.begin(), m.begin() + 6, "GetUid");
                                 }});
         },
         false, "The programmer did not answer the U_ID request", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq_->projectMemory().erase();
        tq_->clearFaults();
        tq_->corruptReadAt.reset();
        burner_->ResetBuffers();
        // The return value is not checked here; the device file already loaded once in SetUp.
        burner_->LoadConfig(dev_, true);
        fill(0x800);
        c.setUp(*this);
        window_.resultStates.clear();
        EXPECT_EQ(download(), c.ok) << log_.history;
        EXPECT_EQ(window_.resultStates.back(), c.ok ? kResultPass : kResultFail);
        if (c.line) {
            EXPECT_NE(log_.history.find(c.line), std::string::npos) << log_.history;
        } else {
            EXPECT_EQ(log_.history.find("limited to"), std::string::npos) << log_.history;
        }
        EXPECT_EQ(erasedProjectMemory(), c.erased);
        if (c.entry) {
            // The corruption is cleared before reading back, so these checks read the true memory.
            tq_->corruptReadAt.reset();
            const Bytes stamps = programmer(kLimitStampAddress, kLimitStampAreaSize);
            // The stamp lies at entry*4 in the stamp area and its count at the same entry index in
            // the count area.
            EXPECT_EQ(le32(stamps, c.entry * 4), kStamp);
            EXPECT_EQ(programmer(kLimitCountAddress + c.entry, 1)[0], c.left);
        }
        if (c.ok) {
            EXPECT_EQ(programmer(0x20000, 0x800),
                      Bytes(burner_->CodeImage().begin(), burner_->CodeImage().begin() + 0x800));
        }
    }
}

// A limit of one: the first download leaves none, the second is refused
// before the erase, and the project's code stays in the programmer.
TEST_P(ArmProjectTest, ALimitOfOnePassesOnceAndKeepsTheProgrammersProject) {
    // The first download uses the only allowed download and leaves 0. The second is refused before
    // the erase, so the code from the first download stays in the programmer.
    fill(0x400);
    limit(1);
    ASSERT_TRUE(download()) << log_.history;
    EXPECT_NE(log_.history.find("limited to 1 times, and there is 0 left."), std::string::npos);
    EXPECT_FALSE(download());
    EXPECT_FALSE(erasedProjectMemory());
    EXPECT_EQ(programmer(0x20000, 0x400), Bytes(burner_->CodeImage().begin(), burner_->CodeImage().begin() + 0x400));
}

}  // namespace
}  // namespace quenlor
