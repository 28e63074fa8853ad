/*
 * Exercises the flat exports on the simulated emulator, each test starting from the shared
 * fixture's environment. The first two tests pin down what a call does before any link exists and
 * what each `_SetUsb` call resets. A subclass feeds `_intel_in` Intel HEX text through a temporary
 * file into a zeroed 64 KB image and checks both the segment table and the image bytes. The last
 * test installs a message box handler after the link has already been made.
 */
#include <cstdio>

#include "emulink/ice_port_link.h"
#include "link_fixture.h"
#include "platform/temp_files.h"

namespace quenlor::emulink::testing {
namespace {

// With no link chosen, each export falls back to its own value rather than one common code:
// commands give ICE_PORT_NOT_OPENED, the handshake calls give 0 and `_ICE_Open` gives the invalid
// handle. The setters do nothing, and the empty journal shows that no request reached the
// simulator.
TEST_F(SimLinkTest, CommandsWithoutALinkReportPortNotOpened) {
    ASSERT_EQ(theUsbApp.link(), nullptr);
    uint8_t buf[8] = {0};
    uint32_t version[4];
    EXPECT_EQ(_ICE_MemoryWrite(buf, 0, 8, 0), ICE_PORT_NOT_OPENED);  // "Clear Memory" before any session
    EXPECT_EQ(_ICE_MemoryRead(buf, 0, 8, 0), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_Run(), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_SetBreakpoint(1, 16), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_GetStatus(0), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_GetVersion(version), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_SendCif(buf, 0, 8, 0), ICE_NOT_SENT);  // 1 would mean success here
    EXPECT_EQ(_ICE_Open(), ICE_INVALID_HANDLE);
    EXPECT_EQ(_GetICEStatus(buf), 0);
    EXPECT_EQ(_Hand(1), 0);
    EXPECT_EQ(_Open(0), 0);
    EXPECT_EQ(_Close(), 0);
    EXPECT_EQ(_IceMessageBox("x", 0), 0);
    _SetPassword("1234");
    _setMTPFlag(1);
    _SetIcePort(3);
    _ICE_Close(5);
    // `_Read` and `_Write` report 1 even when no link exists.
    EXPECT_EQ(_Read(nullptr, 0, 0), 1);
    EXPECT_EQ(_Write(nullptr, 0, 0), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(sim->journal().empty());
}

// A COM number yields a port link that stays unusable until `_SetIcePort` stores a port. The
// password text "A1B2" is split into a high byte 0xA1 and a low byte 0xB2.
TEST_F(SimLinkTest, SetUsbStartsEveryLinkFromZero) {
    IceLink* first = static_cast<IceLink*>(_SetUsb(2));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<IcePortLink*>(first), nullptr);
    EXPECT_FALSE(first->usable());
    EXPECT_EQ(first->port(), 0);  // only _SetIcePort stores the number
    _SetPassword("A1B2");
    _setMTPFlag(0x101);
    _setSETICEVERFlag(2);
    EXPECT_EQ(first->passwordHigh(), 0xA1);
    EXPECT_EQ(first->passwordLow(), 0xB2);
    EXPECT_TRUE(first->passwordSet());
    EXPECT_TRUE(first->mtp());
    EXPECT_EQ(first->setIceVer(), 2);
    _SetIcePort(2);
    EXPECT_TRUE(first->usable());
    EXPECT_EQ(first->port(), 2);

    // Asking for the USB port builds a new link, which becomes `theUsbApp.link()`; the password,
    // MTP and SETICEVER settings of the previous link do not carry over.
    IceLink* second = static_cast<IceLink*>(_SetUsb(ICE_PORT_USB));
    ASSERT_EQ(second, theUsbApp.link());
    EXPECT_FALSE(second->passwordSet());
    EXPECT_FALSE(second->mtp());
    EXPECT_EQ(second->setIceVer(), 0);
    EXPECT_FALSE(second->usable());
    // The port link has no handshake and no I/O of its own for _WriteWaitAck.
    _SetUsb(2);
    _SetIcePort(2);
    uint8_t req[64] = {0};
    EXPECT_EQ(_Hand(1), 0);
    EXPECT_EQ(_WriteWaitAck(req, 64, 1000), 0);
    // On the port link, `_Open` and `_Close` report success while the journal stays empty.
    EXPECT_EQ(_Open(0), 1);
    EXPECT_EQ(_Close(), 1);
    EXPECT_TRUE(sim->journal().empty());
}

// _intel_in reads an open text file into the caller's 64 KB image.
class IntelInTest : public SimLinkTest {
protected:
    // COM 1 is the simulated emulator's serial port (kSimulatedComPort). The table goes on the
    // heap because it holds ICE_MAX_SEGMENTS entries, and its image points at this test's zeroed
    // buffer.
    void SetUp() override {
        SimLinkTest::SetUp();
        _SetUsb(1);
        _SetIcePort(1);
        table = std::make_unique<IceSegmentTable>();
        table->image = image.data();
    }
    // The text is rewound after writing so that `_intel_in` reads it from the first record; the
    // file is closed here rather than by `_intel_in`.
    int load(const std::string& text, int spaced = 0) {
        FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        const int r = _intel_in(f, table.get(), 0, 0, spaced);
        std::fclose(f);
        return r;
    }
    // Builds one Intel HEX record whose checksum is the two's complement of the byte sum of count,
    // address, type and data. For example, record(0x0010, {0xAB}) sums to 1+0x00+0x10+0+0xAB =
    // 0xBC, so the checksum is 0x44 and the line is ":01001000AB44".
    static std::string record(uint16_t address, const Bytes& data, uint8_t type = 0) {
        char buf[16];
        uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
        std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
        std::string s = buf;
        for (uint8_t b : data) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            s += buf;
            sum = static_cast<uint8_t>(sum + b);
        }
        // `-sum` is computed as an int, so the mask keeps only the low byte for `%02X`.
        std::snprintf(buf, sizeof buf, "%02X\n", static_cast<uint8_t>(-sum) & 0xFF);
        return s + buf;
    }

    Bytes image = Bytes(ICE_IMAGE_SIZE, 0);
    std::unique_ptr<IceSegmentTable> table;
};

// 258 records of 16 contiguous bytes from 0x1000 come to 4128 bytes. The first segment stops at
// 4096 bytes (0x1000–0x1FFF), the remaining 32 bytes start a second segment at 0x2000, and the gap
// before 0x4000 starts a third; the result is the total of 4130 bytes.
TEST_F(IntelInTest, ContiguousRecordsMergeUpTo4096Bytes) {
    std::string text;
    const Bytes sixteen(16, 0x11);
    for (int i = 0; i < 258; ++i) text += record(static_cast<uint16_t>(0x1000 + 16 * i), sixteen);
    text += record(0x4000, {0x22, 0x33});
    text += ":00000001FF\n";
    EXPECT_EQ(load(text), 258 * 16 + 2);
    ASSERT_EQ(table->count, 3u);
    EXPECT_EQ(table->segments[0].start, 0x1000u);
    EXPECT_EQ(table->segments[0].length, 4096u);
    EXPECT_EQ(table->segments[1].start, 0x2000u);
    EXPECT_EQ(table->segments[1].length, 32u);
    EXPECT_EQ(table->segments[2].start, 0x4000u);
    // A segment's data pointer is the image base plus its start address, so segments point into
    // the caller's image and own no copy.
    EXPECT_EQ(table->segments[2].data, image.data() + 0x4000);
    EXPECT_EQ(image[0x1FFF], 0x11);
    EXPECT_EQ(image[0x4001], 0x33);
}

// The type 02 record with value 0x0100 sets a base of 0x0100 << 4 = 0x1000, so the record at
// 0x0010 lands at 0x1010. The spaced record is accepted here even though `spaced` is 0; its
// checksum is −(0x01+0x20+0xCD) = 0x12.
TEST_F(IntelInTest, SegmentAddressesAndTheSpacedLayout) {
    const std::string text = ":020000020100FB\n" + record(0x0010, {0xAB}) + ": 01 0020 00 CD 12\n:00000001FF\n";
    EXPECT_EQ(load(text), 2);
    EXPECT_EQ(image[0x1010], 0xAB);
    EXPECT_EQ(image[0x1020], 0xCD);
    // The image is not cleared between loads; with `spaced` set, both the data record and the end
    // record can carry spaces.
    EXPECT_EQ(load(": 01 0030 00 EF E0\n: 00 0000 01 FF\n", 1), 1);
    EXPECT_EQ(image[0x30], 0xEF);
}

// A null file yields 0, and each malformed record fails the whole load with −1 without showing any
// message.
TEST_F(IntelInTest, BadRecordsAndDataOutsideTheImageAreRefused) {
    EXPECT_EQ(_intel_in(nullptr, table.get(), 0, 0, 0), 0);
    EXPECT_EQ(load(record(0, {1, 2})), -1);                        // no end record
    EXPECT_EQ(load(record(0, {1}) + "garbage\n:00000001FF\n"), -1);  // a line that is no record
    EXPECT_EQ(load(":0100000001FF\n:00000001FF\n"), -1);          // checksum
    EXPECT_EQ(load(":01000000G1FE\n:00000001FF\n"), -1);          // not a hex digit
    EXPECT_EQ(load(":0200000001FD\n:00000001FF\n"), -1);          // count longer than the data
    EXPECT_EQ(messages.size(), 0u);

    // The image is cleared so the check at 0xFFF8 below cannot see bytes left by earlier loads.
    image.assign(image.size(), 0);
    // The base 0x1000 << 4 = 0x10000 lies past the 64 KB image. The one byte loaded before that
    // record is counted, and a single error message is shown.
    const std::string beyond = record(0x0000, {7}) + ":020000021000EC\n" + record(0x0000, {9}) + ":00000001FF\n";
    EXPECT_EQ(load(beyond), 1);  // the bytes read before the fault
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Error loading file: address out of range");
    // Sixteen bytes from 0xFFF8 would end at 0x10007, so none of them is written and the count is
    // 0.
    EXPECT_EQ(load(record(0xFFF8, Bytes(16, 5)) + ":00000001FF\n"), 0);  // would run past the image
    EXPECT_EQ(image[0xFFF8], 0);
}

}  // namespace
}  // namespace quenlor::emulink::testing

namespace quenlor::emulink::testing {
namespace {

// The link is made while the environment has no message box, and the handler is installed only
// afterwards, yet `_IceMessageBox` still reaches it and returns its value.
TEST_F(SimLinkTest, InstalledMessageBoxServesLinksMadeBeforeIt) {
    env.messageBox = nullptr;
    setLinkEnvironment(env);
    _SetUsb(ICE_PORT_USB);
    ASSERT_EQ(_Open(0), 1);
    std::string shown;
    setMessageBoxHandler([&](const std::string& text, unsigned) {
        shown = text;
        return 2;
    });
    EXPECT_EQ(_IceMessageBox("Set Breakpoint Error!", 64), 2);
    EXPECT_EQ(shown, "Set Breakpoint Error!");
    // The handler captures the local `shown` by reference, so it must be removed before this test
    // returns.
    setMessageBoxHandler(nullptr);
}

}  // namespace
}  // namespace quenlor::emulink::testing
