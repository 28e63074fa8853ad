// What the log says of a failed operation, in the program as main composes
// it (QUENLOR_SIMULATE=1), for every family and both languages: the failed
// step's own line, then, once and right after it, what the link saw of the
// trouble, or nothing that names the programmer when the socket is empty.
// The troubles come through the bench's control commands, as a user at the
// simulated bench gives them, and the programmer leaves the bus mid-run.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/tests/program_window_fixture.h"
#include "sim/programmer/simulated_bench.h"
#include "standins/corvix/corvix.h"

namespace quenlor {
namespace {

// A text in English and in Chinese.
struct Text {
    const char* en;
    const char* zh;
    QString in(int langId) const { return QString::fromUtf8(langId == 2052 ? zh : en); }
};

enum class Trouble { NoChip, WriteFails, WrongAck, NoReply, Unplug };

// What the link can see of each trouble. The RISC-V loader's frames come
// through the programmer with a check of their own: a wrong one or none is
// told as such, not as the programmer's.
const Text kNotSent{"The request could not be sent to the programmer", "无法向烧录器发送请求"};
const Text kRefused{"The programmer reported that the request failed", "烧录器报告请求失败"};
const Text kWrongFrame{"The reply that came through the programmer was wrong", "经由烧录器收到的回应有误"};
const Text kNoAnswer{"The programmer did not answer", "烧录器没有回应"};
const Text kNoFrame{"No answer came through the programmer", "没有经由烧录器收到回应"};
const Text kGone{"The programmer was disconnected", "烧录器已断开连接"};
const Text kCauses[] = {kNotSent, kRefused, kWrongFrame, kNoAnswer, kNoFrame, kGone};

const Text* causeOf(Trouble trouble, bool framed) {
    switch (trouble) {
    case Trouble::NoChip: return nullptr;
    case Trouble::WriteFails: return &kNotSent;
    case Trouble::WrongAck: return framed ? &kWrongFrame : &kRefused;
    case Trouble::NoReply: return framed ? &kNoFrame : &kNoAnswer;
    case Trouble::Unplug: return &kGone;
    }
    return nullptr;
}

struct Road {
    const char* name;
    const char* chip;
    int button;
    // The request the troubles hit: its first message bytes and how many
    // such requests pass first.
    std::vector<uint8_t> request;
    int skip;
    bool framed;
    Text chipStep;  // the step's line with the socket empty
    Text linkStep;  // the step's line when the request fails
};

const Text kWriteCode{"Failed to write CODE!", "写CODE失败！"};
const Text kJobWrite{"Failed to write, address = 0x0000, size = 0x0020!", "写入失败，地址 = 0x0000，大小 = 0x0020！"};
const Text kNoChipErr1{"Err.1, 放置错误，没有放置芯片，或者芯片损坏。", "Err.1, 放置错误，没有放置芯片，或者芯片损坏。"};
const Text kArmNoChip{"Failed to connect chip! Please check whether the chip is connected properly.",
                      "芯片连接失败！请检查芯片是否连接正常。"};

const Road kRoads[] = {
    // The Program button runs the automatic operation; the troubles hit the
    // first write of the code.
    {"Flash program", "VX8F1016", IDC_PROGRAM, {0x87, 0x00}, 0, false,
     {"Failed to connect the chip! Please check the password,external reset and chip model.",
      "芯片连接失败！请检查密码是否正确、外部复位是否有效、芯片型号是否匹配。"},
     kWriteCode},
    // The library's WriteCode, and its ReadCode: the chip link's own calls.
    {"ARM program", "TZ32F030C8", IDC_PROGRAM, {0xC5, 0x06}, 0, false, kArmNoChip, kWriteCode},
    {"ARM read", "TZ32F030C8", IDC_READ, {0xC5, 0x08}, 0, false, kArmNoChip, {"Failed to read CODE!", "读CODE失败！"}},
    // The loader's erase frame, past the handshakes, through the LINK's bridge.
    {"RISC-V program", "TZR3201", IDC_PROGRAM, {0xD4}, 4, true, kArmNoChip, {"Failed to erase", "擦除失败"}},
    // The job's first write; with the socket empty the programmer's own verdict.
    {"OTP program", "VX16P508", IDC_PROGRAM, {0x12}, 0, false, kNoChipErr1, kJobWrite},
    {"MTP program", "VX18M1620", IDC_PROGRAM, {0x12}, 0, false, kNoChipErr1, kJobWrite},
};

// The programmer leaves the bus at a request, once armed: it takes the
// request and is gone before it answers.
struct PullOutAt final : sim::CommandHandler {
    PullOutAt(sim::SimulatedBench& b, const Road& road) : bench(b), request(road.request), skip(road.skip) {}
    bool handle(sim::SimulatedProgrammer&, const sim::Message& m, std::vector<std::vector<uint8_t>>&) override {
        if (armed && std::equal(request.begin(), request.end(), m.begin()) && seen++ == skip) {
            armed = false;
            bench.apply("unplug LINK");
        }
        return false;
    }
    sim::SimulatedBench& bench;
    std::vector<uint8_t> request;
    int skip;
    std::atomic<bool> armed = false;
    std::atomic<int> seen = 0;
};

class FailureCausesTest : public ProgramWindowTest {
protected:
    ~FailureCausesTest() override {
        if (dlg) waitUntil([this] { return !rsicv() || rsicv()->ViewIdle(); }, 5000);
        program.reset();
    }
    CRsicvBurner* rsicv() const { return dynamic_cast<CRsicvBurner*>(dlg->Burner()); }
    sim::SimulatedBench& bench() const { return *dynamic_cast<corvix::SimulatedBackend&>(*corvix::backend()).bench(); }

    void startWithImage(const Road& road, int langId) {
        startProgram(0, langId);
        chip = road.chip;
        QTest::mouseClick(&dlg->m_light, Qt::LeftButton);
        ASSERT_TRUE(idle());
        // Words of up to 14 bits, so the OTP and MTP chips take them too.
        std::string image(0x300, '\0');
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i & 1 ? (i * 3 + 1) & 0x3F : i * 7 + 1);
        const std::string path = joinPath(files.path(), "image.bin");
        ASSERT_TRUE(writeFileAtomically(path, image));
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_OPEN)->click();
        ASSERT_TRUE(idle());
        if (rsicv()) {
            ASSERT_TRUE(waitUntil([this] { return rsicv()->ViewIdle(); }, 5000));
        }
    }
};

// One test per road and language, so that ctest can spread them.
class FailureCausesRoadTest : public FailureCausesTest,
                              public ::testing::WithParamInterface<std::tuple<Road, int>> {};

TEST_P(FailureCausesRoadTest, StepLineAndTheCauseTheLinkSaw) {
    const auto controlled = [](Trouble trouble, const Road& road) -> std::string {
        std::string request;
        for (const uint8_t b : road.request) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%s0x%02X", request.empty() ? "" : ",", b);
            request += hex;
        }
        const std::string which = " cmd=" + request + " skip=" + std::to_string(road.skip);
        switch (trouble) {
        case Trouble::NoChip: return "chip LINK absent";
        case Trouble::WriteFails: return "fault LINK write-fails" + which;
        case Trouble::WrongAck: return "fault LINK wrong-ack" + which;
        case Trouble::NoReply: return "fault LINK no-reply" + which;
        case Trouble::Unplug: return {};
        }
        return {};
    };
    const char* names[] = {"empty socket", "write refused", "wrong acknowledge", "no reply", "unplugged"};
    const auto& [road, langId] = GetParam();
    SCOPED_TRACE(std::string(road.name) + (langId == 2052 ? ", Chinese" : ", English"));
    // A fresh bench: a programmer with nothing held and the chip in its socket.
    corvix::ScopedBackend fresh{corvix::makeBackendFromEnvironment()};
    startWithImage(road, langId);
    ASSERT_FALSE(HasFatalFailure());
    auto pullOut = std::make_shared<PullOutAt>(bench(), road);
    bench().link()->addHandler(pullOut);
    // The unplug last: the programmer stays out.
    for (const Trouble trouble :
         {Trouble::NoChip, Trouble::WriteFails, Trouble::WrongAck, Trouble::NoReply, Trouble::Unplug}) {
        SCOPED_TRACE(names[static_cast<int>(trouble)]);
        bench().apply("clear ALL");
        if (trouble == Trouble::Unplug) pullOut->armed = true;
        else {
            const std::string answer = bench().apply(controlled(trouble, road));
            ASSERT_EQ(answer, trouble == Trouble::NoChip ? "chip absent" : "scripted");
        }

        button(road.button)->click();
        ASSERT_TRUE(idle());
        const QStringList shown = logLines();
        const std::string all = log().toStdString();
        EXPECT_EQ(dlg->m_light.text(), "FAIL") << all;
        const QString step = (trouble == Trouble::NoChip ? road.chipStep : road.linkStep).in(langId);
        const qsizetype at = shown.indexOf(step);
        ASSERT_GE(at, 0) << "no step line \"" << step.toStdString() << "\"\n" << all;
        EXPECT_EQ(shown.count(step), 1) << all;

        // One cause line at most, in the run's language, the one the link saw.
        QStringList told;
        for (const Text& cause : kCauses)
            for (const int lang : {1033, 2052})
                told << shown.filter(cause.in(lang));
        if (const Text* cause = causeOf(trouble, road.framed)) {
            EXPECT_EQ(told.join(" | ").toStdString(), cause->in(langId).toStdString()) << all;
            ASSERT_GT(shown.size(), at + 1) << all;
            EXPECT_EQ(shown[at + 1].toStdString(), cause->in(langId).toStdString())
                << "the cause follows the step's line\n" << all;
        } else {
            EXPECT_EQ(told.join(" | ").toStdString(), "") << all;
            // The empty socket is no fault of the programmer's.
            EXPECT_FALSE(log().contains("programmer", Qt::CaseInsensitive) || log().contains("烧录器"))
                << all;
        }
    }
    EXPECT_FALSE(pullOut->armed) << "the programmer was never pulled out";
    program.reset();
    dlg = nullptr;
}

INSTANTIATE_TEST_SUITE_P(EachFamily, FailureCausesRoadTest,
                         ::testing::Combine(::testing::ValuesIn(kRoads), ::testing::Values(1033, 2052)),
                         [](const ::testing::TestParamInfo<std::tuple<Road, int>>& info) {
                             std::string name;
                             for (const char* c = std::get<0>(info.param).name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name + (std::get<1>(info.param) == 2052 ? "_Chinese" : "_English");
                         });

// The programmer refuses to start its bridge to the RISC-V chip: the chip was
// never reached, and the line after the chip's own says it was the
// programmer's refusal.
TEST_F(FailureCausesTest, ARefusedBridgeIsToldAsTheProgrammers) {
    const Road& road = kRoads[3];
    ASSERT_STREQ(road.chip, "TZR3201");
    for (const int langId : {1033, 2052}) {
        SCOPED_TRACE(langId == 2052 ? "Chinese" : "English");
        corvix::ScopedBackend fresh{corvix::makeBackendFromEnvironment()};
        startWithImage(road, langId);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(bench().apply("bridge LINK refuse=1"), "set");
        for (const int id : {IDC_PROGRAM, IDC_READ}) {
            SCOPED_TRACE(id == IDC_PROGRAM ? "Program" : "Read");
            button(id)->click();
            ASSERT_TRUE(idle());
            EXPECT_EQ(dlg->m_light.text(), "FAIL") << log().toStdString();
            const QStringList shown = logLines();
            const qsizetype at = shown.indexOf(road.chipStep.in(langId));
            ASSERT_GE(at, 0) << log().toStdString();
            ASSERT_GT(shown.size(), at + 1) << log().toStdString();
            EXPECT_EQ(shown[at + 1].toStdString(), kRefused.in(langId).toStdString()) << log().toStdString();
            EXPECT_EQ(shown.filter(kRefused.in(langId)).size(), 1) << log().toStdString();
        }
        program.reset();
        dlg = nullptr;
    }
}

}  // namespace
}  // namespace quenlor
