// The program's simulated bench and its control: commands that change the
// programmers and the chips while the program runs, the FIFO they come
// through, and the serial bridge on a pseudo-terminal.
#include "sim/programmer/simulated_bench.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/serial_port.h"
#include "platform/temp_files.h"
#include "protocol/rsicv_frame.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/rsicv_bridge_handler.h"

namespace quenlor::sim {
namespace {

using std::chrono::milliseconds;

// One request as the library sends it, and whether a reply came for it.
bool answered(SimulatedProgrammer& p, std::vector<uint8_t> message) {
    // Pads the message to 64 bytes behind a leading zero byte, 65 in all, the layout the library
    // writes.
    message.resize(64, 0);
    std::vector<uint8_t> report{0};
    report.insert(report.end(), message.begin(), message.end());
    if (!p.write(report.data(), report.size(), milliseconds(1000))) return false;
    uint8_t reply[64];
    // Only one read is made with a 1 ms wait, so any further replies to the request stay unread by
    // this helper.
    return p.read(reply, sizeof reply, milliseconds(1)) > 0;
}

// Once answered pads these six letters with zeros, the ASCII handler's exact word match accepts
// them.
const std::vector<uint8_t> kOnLine{'O', 'n', 'L', 'i', 'n', 'e'};

// Polls what another thread changes, up to a deadline that only catches a hang.
template <typename Condition>
bool eventually(Condition condition) {
    // Uses the real steady clock, since the fixture replaces the process clock with a manual one
    // that does not move by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

class SimulatedBenchTest : public ::testing::Test {
protected:
    SimulatedBenchTest() {
        // The manual clock is installed before the programmers are opened, and the destructor
        // removes it again.
        setProcessClockForTesting(&clock);
        for (auto& p : bench.programmers()) EXPECT_TRUE(p->open());
    }
    ~SimulatedBenchTest() override { setProcessClockForTesting(nullptr); }
    RsicvLoader& bridgeLoader(const std::shared_ptr<SimulatedProgrammer>& p) {
        // The handler pointer is dereferenced without a check, so the programmer must carry an
        // RsicvBridgeHandler.
        return p->handler<RsicvBridgeHandler>()->loader();
    }
    RsicvLoaderKnobs knobs(RsicvLoader& l) {
        // The knobs are copied out through the adjust callback, which leaves them unchanged.
        RsicvLoaderKnobs copy;
        l.adjustKnobs([&](RsicvLoaderKnobs& k) { copy = k; });
        return copy;
    }

    ManualClock clock;
    SimulatedBench bench;
};

TEST_F(SimulatedBenchTest, PlugCommandsTakeProgrammersOffTheBusAndBack) {
    int changes = 0;
    bench.link()->setChangeListener([&] { ++changes; });
    EXPECT_EQ(bench.apply("unplug LINK"), "unplugged LINK");
    EXPECT_FALSE(bench.link()->plugged());
    EXPECT_TRUE(bench.tq()->plugged());
    // The unplug fires the listener exactly once.
    EXPECT_EQ(changes, 1);
    // Command words match in any case and with any blanks, and the answer names the device in
    // upper case.
    EXPECT_EQ(bench.apply("  PLUG   link  "), "plugged in LINK");  // words in any case, blanks anywhere
    EXPECT_TRUE(bench.link()->plugged());
    EXPECT_EQ(bench.apply("unplug ALL"), "unplugged ALL");
    EXPECT_FALSE(bench.link()->plugged() || bench.tq()->plugged());
    EXPECT_EQ(bench.apply("plug ALL"), "plugged in ALL");
    EXPECT_TRUE(bench.link()->plugged() && bench.tq()->plugged());
    EXPECT_TRUE(bench.serialPlugged());
    // The listener is removed while the captured local `changes` is still alive.
    bench.link()->setChangeListener({});
}

TEST_F(SimulatedBenchTest, AFaultStrikesTheNamedRequestAfterTheSkippedOnes) {
    // skip=1 lets the first matching OnLine pass, and count=2 then strikes the next two.
    EXPECT_EQ(bench.apply("fault LINK no-reply cmd=OnLine skip=1 count=2"), "scripted");
    // A Choice request does not match cmd=OnLine, so it neither uses up the skip nor is struck.
    EXPECT_TRUE(answered(*bench.link(), {'C', 'h', 'o', 'i', 'c', 'e', 0}));  // another request
    EXPECT_TRUE(answered(*bench.link(), kOnLine));                            // skipped
    EXPECT_FALSE(answered(*bench.link(), kOnLine));
    EXPECT_FALSE(answered(*bench.link(), kOnLine));
    EXPECT_TRUE(answered(*bench.link(), kOnLine));  // its count is spent
    EXPECT_TRUE(answered(*bench.tq(), kOnLine));    // the other programmer is untouched

    // Without a programmer named, both; bytes name a request as well as a word.
    bench.apply("fault write-fails cmd=0x4F,0x6E");
    // The bytes 0x4F,0x6E match OnLine's leading letters, and with no programmer named, both LINK
    // and TQ fail the write.
    EXPECT_FALSE(answered(*bench.link(), kOnLine));
    EXPECT_FALSE(answered(*bench.tq(), kOnLine));
    bench.apply("fault TQ no-reply");
    // Clearing TQ also drops the write-fails fault set for both programmers; TQ answers again.
    EXPECT_EQ(bench.apply("clear TQ"), "cleared");
    EXPECT_TRUE(answered(*bench.tq(), kOnLine));
}

TEST_F(SimulatedBenchTest, ChipAndLoaderKnobsReachEveryChipNamed) {
    // The absent chip reaches LINK's chip model, its Flash chip and its bridge loader, but not
    // TQ's loader or the serial loader.
    EXPECT_EQ(bench.apply("chip LINK absent"), "chip absent");
    EXPECT_FALSE(bench.link()->chip().present);
    EXPECT_FALSE(bench.link()->handler<FlashLinkChip>()->present);
    EXPECT_TRUE(knobs(bridgeLoader(bench.link())).absent);
    EXPECT_FALSE(knobs(bridgeLoader(bench.tq())).absent);
    EXPECT_FALSE(knobs(bench.serialLoader()).absent);

    EXPECT_EQ(bench.apply("loader SERIAL chip-id=0x44 late-reply=30 fail-write=2 wrong-checksum=1"), "set");
    const RsicvLoaderKnobs k = knobs(bench.serialLoader());
    EXPECT_EQ(k.chipId, 0x44);
    EXPECT_EQ(k.lateReply, milliseconds(30));
    EXPECT_EQ(k.failWriteAt, 2);
    EXPECT_TRUE(k.wrongChecksum);
    // A SERIAL loader line changes only the serial loader; LINK's bridge keeps chip id 0x32.
    EXPECT_EQ(knobs(bridgeLoader(bench.link())).chipId, 0x32);

    EXPECT_EQ(bench.apply("otp verdict=3 no-ack=1"), "set");
    EXPECT_EQ(bench.apply("tq-status 0"), "set");
    EXPECT_EQ(bench.apply("latency 250"), "set");
    EXPECT_EQ(bench.apply("clear"), "cleared");
    EXPECT_TRUE(bench.link()->chip().present);
    EXPECT_FALSE(knobs(bridgeLoader(bench.link())).absent);
    EXPECT_EQ(knobs(bench.serialLoader()).chipId, 0x32);
    EXPECT_EQ(knobs(bench.serialLoader()).lateReply, milliseconds(0));
    // The manual clock moves only when the simulation advances it, so an unchanged reading shows
    // the 250 ms latency is gone.
    const auto before = clock.monotonic();
    EXPECT_TRUE(answered(*bench.link(), kOnLine));
    EXPECT_EQ(clock.monotonic(), before) << "the latency was not cleared";
}

// The first reply to one request; empty when none came.
std::vector<uint8_t> firstReply(SimulatedProgrammer& p, std::vector<uint8_t> message) {
    message.resize(64, 0);
    std::vector<uint8_t> report{0};
    report.insert(report.end(), message.begin(), message.end());
    // A failed write yields an empty reply, the same as a request that gets no answer.
    if (!p.write(report.data(), report.size(), milliseconds(1000))) return {};
    uint8_t reply[64];
    const int n = p.read(reply, sizeof reply, milliseconds(1));
    // A negative read result is clamped to zero and gives an empty vector.
    std::vector<uint8_t> out(reply, reply + std::max(n, 0));
    // The rest of the request's replies go, so the next request starts afresh.
    while (p.read(reply, sizeof reply, milliseconds(1)) > 0) {
    }
    return out;
}

// Every knob of the simulators has its line; `clear` takes each back.
TEST_F(SimulatedBenchTest, EveryKnobIsGivenThroughTheControl) {
    const std::vector<uint8_t> otpWrite{0x12, 0x00, 0x00, 0x00, 1, 0xAB};
    const std::vector<uint8_t> otpRead{0x13, 0x00, 0x00, 0x00, 1};
    const std::vector<uint8_t> otpStatus{0x04, 0x02};
    // Family 1 is one for which the OTP handler answers packets.
    bench.link()->setFamily(1);
    // Before any knob is set, the write stores 0xAB at job address 0, which the later reads check
    // against.
    ASSERT_EQ(firstReply(*bench.link(), otpWrite).at(0), kOtpAck);

    // The OTP programmer's replies, one request kind at a time.
    EXPECT_EQ(bench.apply("otp-reply wrong-ack cmd=0x12 ack=7 skip=1"), "scripted");
    // The first matching write passes because of skip=1, the second gets ack 7, and the third
    // shows that the fault strikes only once.
    EXPECT_EQ(firstReply(*bench.link(), otpWrite).at(0), kOtpAck);  // skipped
    EXPECT_EQ(firstReply(*bench.link(), otpWrite).at(0), 7);
    EXPECT_EQ(firstReply(*bench.link(), otpWrite).at(0), kOtpAck);  // its count is spent
    EXPECT_EQ(bench.apply("otp-reply no-reply cmd=0x12 count=2"), "scripted");
    EXPECT_TRUE(firstReply(*bench.link(), otpWrite).empty());
    EXPECT_TRUE(firstReply(*bench.link(), otpWrite).empty());
    // The short-reply fault cuts the read's reply to two bytes.
    EXPECT_EQ(bench.apply("otp-reply short-reply cmd=0x13 reply=0 length=2"), "scripted");
    EXPECT_EQ(firstReply(*bench.link(), otpRead).size(), 2u);
    // This fault is left pending so that the final clear must remove it; the write after clear is
    // acknowledged.
    EXPECT_EQ(bench.apply("otp-reply no-reply cmd=0x12 count=5"), "scripted");

    // The job's read-back and the chip's status.
    EXPECT_EQ(bench.apply("otp corrupt-read=0 status=0"), "set");
    // corrupt-read=0 flips bit 0 of the stored byte: 0xAB ^ 0x01 gives 0xAA.
    EXPECT_EQ(firstReply(*bench.link(), otpRead).at(0), 0xAB ^ 0x01);
    EXPECT_EQ(firstReply(*bench.link(), otpStatus).at(1), 0);
    EXPECT_EQ(bench.apply("otp status=1 busy=1"), "set");
    // The busy count applies only from the next power-on, so the status reads 1 straight away.
    EXPECT_EQ(firstReply(*bench.link(), otpStatus).at(1), 1) << "busy counts from the next power-on";

    // The LINK's Flash chip, the bridges, the library's memory read, the firmware.
    EXPECT_EQ(bench.apply("flash LINK external-power=0"), "set");
    EXPECT_FALSE(bench.link()->handler<FlashLinkChip>()->externalPower);
    EXPECT_EQ(bench.apply("bridge TQ refuse=1"), "set");
    EXPECT_TRUE(bench.tq()->handler<RsicvBridgeHandler>()->refuseBridge);
    EXPECT_FALSE(bench.link()->handler<RsicvBridgeHandler>()->refuseBridge);
    EXPECT_EQ(bench.apply("corrupt-read TQ 0x1000"), "set");
    // Only TQ gets the address; the ServiceHandler's ReadFlash is what consults corruptReadAt.
    EXPECT_EQ(bench.tq()->corruptReadAt, std::optional<uint32_t>(0x1000));
    EXPECT_FALSE(bench.link()->corruptReadAt);
    EXPECT_EQ(bench.apply("loader LINK checksum-xor=0xA5A5A5A5"), "set");
    EXPECT_EQ(knobs(bridgeLoader(bench.link())).checksumDecryptWord, std::optional<uint32_t>(0xA5A5A5A5));
    EXPECT_EQ(bench.apply("firmware LINK boot-loader"), "in the boot loader");
    EXPECT_EQ(bench.link()->mode(), FirmwareMode::BootLoader);
    EXPECT_EQ(bench.tq()->mode(), FirmwareMode::Application);
    EXPECT_EQ(bench.apply("firmware LINK application"), "in the application");
    EXPECT_EQ(bench.link()->mode(), FirmwareMode::Application);
    // The LINK is opened again before the requests that follow the clear.
    ASSERT_TRUE(bench.link()->open());

    EXPECT_EQ(bench.apply("clear"), "cleared");
    // After clear, every knob set above is back at its default: a plain ack, the uncorrupted 0xAB,
    // external power, no refusal, no corrupt address and no checksum word.
    EXPECT_EQ(firstReply(*bench.link(), otpWrite).at(0), kOtpAck);
    EXPECT_EQ(firstReply(*bench.link(), otpRead).at(0), 0xAB);
    EXPECT_TRUE(bench.link()->handler<FlashLinkChip>()->externalPower);
    EXPECT_FALSE(bench.tq()->handler<RsicvBridgeHandler>()->refuseBridge);
    EXPECT_FALSE(bench.tq()->corruptReadAt);
    EXPECT_FALSE(knobs(bridgeLoader(bench.link())).checksumDecryptWord);
}

// A plug powers the chip behind a bridge afresh: a knob that counts frames
// strikes again in the next run, as on the serial port.
TEST_F(SimulatedBenchTest, APlugPowersTheBridgedChipAfresh) {
    RsicvLoader& chip = bridgeLoader(bench.link());
    const uint8_t byte = 0x5A;
    // Sends one RAM write frame straight to LINK's bridge loader and returns byte 5 of its single
    // reply, or -1 when the reply count or length is not as expected.
    const auto writeStatus = [&] {
        rsicv::FrameBuilder frames;
        const auto replies = chip.receive(frames.write(0x20000000, &byte, 1, true, rsicv::Memory::Ram));
        return replies.size() == 1 && replies[0].size() > 5 ? int{replies[0][5]} : -1;
    };
    EXPECT_EQ(bench.apply("loader LINK fail-write=1"), "set");
    // fail-write=1 fails the first write after power-up and lets the next one pass.
    EXPECT_EQ(writeStatus(), 1);
    EXPECT_EQ(writeStatus(), 0);
    // Plugging in an already plugged programmer leaves the chip powered, so the frame count
    // carries on.
    bench.apply("plug LINK");  // plugged already: the chip keeps its power
    EXPECT_EQ(writeStatus(), 0);
    bench.apply("unplug LINK");
    bench.apply("plug LINK");
    // An unplug followed by a plug powers the chip afresh, which restarts the count and fails the
    // first write again.
    EXPECT_EQ(writeStatus(), 1);
    EXPECT_EQ(writeStatus(), 0);
}

// A line that is not understood says why and changes nothing.
TEST_F(SimulatedBenchTest, ALineNotUnderstoodChangesNothing) {
    const char* const lines[] = {
        "unplug",                         // nothing named
        "unplug PRINTER",                 // no such device
        "fault",                          // no kind
        "fault sometimes",                // unknown kind
        "fault no-reply cmd=0xC5,0x100",  // not a byte
        "fault no-reply count=0",         // strikes nothing
        "fault no-reply skip",            // no value
        "fault SERIAL garbage",           // the serial side has loader knobs
        "latency fast",                   //
        "chip LINK missing",              //
        "loader LINK chip-id=0x100",      // not a byte
        "loader LINK chip-id=1 colour=2", // one unknown knob refuses the line
        "otp",                            //
        "otp verdict=0x100",              //
        "otp no-ack=2",                   //
        "otp corrupt-read=0x1000000",     // beyond the programmer's memory
        "otp-reply",                      // no kind
        "otp-reply wrong-ack",            // no request named
        "otp-reply short-reply cmd=0x12 ack=2",  // an acknowledge for a cut reply
        "flash TQ external-power=0",      // only the LINK drives a Flash chip
        "flash LINK external-power=2",    //
        "bridge SERIAL refuse=1",         //
        "corrupt-read LINK",              //
        "firmware TQ sleep",              //
        "tq-status",                      //
        "reboot",                         //
    };
    for (const char* line : lines) {
        const std::string answer = bench.apply(line);
        // These are all the answers that mean a line was carried out; each line above must instead
        // return some other, non-empty text.
        const bool done = answer == "scripted" || answer == "set" || answer == "cleared" ||
                          answer == "chip absent" || answer == "chip present" ||
                          answer.rfind("unplugged ", 0) == 0 || answer.rfind("plugged in ", 0) == 0;
        EXPECT_FALSE(answer.empty() || done) << line << ": " << answer;
    }
    // After all the refused lines, both programmers are still plugged in, fault-free, and LINK's
    // chip id is unchanged.
    EXPECT_TRUE(bench.link()->plugged() && bench.tq()->plugged());
    EXPECT_TRUE(answered(*bench.link(), kOnLine));
    EXPECT_TRUE(answered(*bench.tq(), kOnLine));
    EXPECT_EQ(knobs(bridgeLoader(bench.link())).chipId, 0x32);
    // Blank lines and '#' comments produce an empty answer rather than an error.
    EXPECT_TRUE(bench.apply("").empty());
    EXPECT_TRUE(bench.apply("# a comment").empty());
}

TEST_F(SimulatedBenchTest, TheSerialBridgeIsListedWhilePluggedIn) {
    int changes = 0;
    bench.setSerialChangeListener([&] { ++changes; });
    ASSERT_TRUE(bench.plugSerial());
    const std::string path = bench.serialPath();
    auto listed = [](const std::string& name) {
        const auto ports = listSerialPorts();
        // A port counts only when both its name and the simulated description match.
        return std::any_of(ports.begin(), ports.end(), [&](const SerialPortInfo& p) {
            return p.name == name && p.description == kSimulatedSerialDescription;
        });
    };
    EXPECT_TRUE(listed(path));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bench.apply("unplug SERIAL"), "unplugged SERIAL");
    EXPECT_FALSE(listed(path));
    // The path is empty while the serial bridge is unplugged.
    EXPECT_TRUE(bench.serialPath().empty());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(bench.apply("plug SERIAL"), "plugged in SERIAL");
    // The path is fetched again after plugging back in rather than reusing the earlier one.
    EXPECT_TRUE(listed(bench.serialPath()));
    bench.setSerialChangeListener({});
}

TEST_F(SimulatedBenchTest, CommandsComeThroughTheControlFifo) {
    ScopedTempDir dir;
    const std::string path = dir.path() + "/control";
    std::string why;
    ASSERT_TRUE(bench.startControl(path, why)) << why;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The control FIFO is created with owner-only read and write permission.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Two clients, one after the other, the second writing two lines at once.
    for (const char* text : {"unplug TQ\n", "bogus\nunplug LINK\n"}) {
        // On a FIFO, a non-blocking open for writing fails under POSIX when no reader has it open,
        // so success shows the bench is already reading.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
        ::close(fd);
    }
    // The lines are applied on another thread, so the test polls. The refused "bogus" line does
    // not stop the "unplug LINK" after it in the same write.
    EXPECT_TRUE(eventually([&] { return !bench.tq()->plugged() && !bench.link()->plugged(); }));
}

TEST(SimulatedBenchControl, RefusesAPathThatIsNotItsOwnFifo) {
    ScopedTempDir dir;
    const std::string file = dir.path() + "/file";
    ASSERT_TRUE(writeFileAtomically(file, "keep"));
    const std::string link = dir.path() + "/link";
    ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir.path() + "/fifo").c_str(), link.c_str()), 0);
    // A regular file, a symlink to a FIFO, and a path whose directory is missing are each refused
    // with a reason.
    for (const std::string& path : {file, link, dir.path() + "/missing/control"}) {
        SimulatedBench bench;
        std::string why;
        EXPECT_FALSE(bench.startControl(path, why)) << path;
        EXPECT_FALSE(why.empty()) << path;
    }
    // The refused regular file keeps its contents.
    EXPECT_EQ(readFile(file).value_or(""), "keep");
}

TEST(SimulatedProgrammerJournal, IsKeptOnlyWhenAskedFor) {
    ManualClock clock;
    SimulatedProgrammer p(ProgrammerKind::Link, "J1", &clock);
    ASSERT_TRUE(p.open());
    EXPECT_TRUE(answered(p, kOnLine));
    // Both journal and requests throw logic_error until keepJournal is called.
    EXPECT_THROW(p.journal(), std::logic_error);
    EXPECT_THROW(p.requests(), std::logic_error);
    p.keepJournal();
    EXPECT_TRUE(answered(p, kOnLine));
    // Only the second OnLine and its reply are recorded; the first came before the journal was
    // kept.
    EXPECT_EQ(p.journal().size(), 2u);  // the request and its reply
    p.keepJournal(false);
    p.keepJournal();
    // Turning the journal off and on again starts it empty.
    EXPECT_TRUE(p.journal().empty());

    RsicvLoader loader;
    loader.receive(std::vector<uint8_t>{1, 2, 3});
    // The loader also throws when its journal or received data is asked for without being kept.
    EXPECT_THROW(loader.journal(), std::logic_error);
    EXPECT_THROW(loader.received(), std::logic_error);
}

}  // namespace
}  // namespace quenlor::sim
