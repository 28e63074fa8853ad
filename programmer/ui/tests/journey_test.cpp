// Every family's road as a user walks it, in the program as main composes it
// (QUENLOR_SIMULATE=1): choose the chip, open a HEX and a BIN, program, read
// the same bytes back, save the project and open it in fresh windows with
// and without "Enter Production Mode after load"; an oversized image and a
// damaged HEX say what is wrong. One table over the roads.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <cctype>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/service_access_code.h"
#include "platform/profile_store.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/data_type_dlg.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/ui/tests/dialog_answers.h"
#include "programmer/ui/tests/program_window_fixture.h"
#include "sim/programmer/tq_area_handler.h"
#include "standins/corvix/corvix.h"

namespace quenlor {
namespace {

using Bytes = std::vector<uint8_t>;

enum class ReadWay;

class JourneyTest : public ProgramWindowTest {
protected:
    ~JourneyTest() override {
        program.reset();  // while the dialog handler's state lives
    }

    // Code where the data type is asked.
    int answerDialog(QDialog& d) override {
        if (auto* type = dynamic_cast<CDataTypeDlg*>(&d)) {
            d.show();
            type->Code()->click();
        }
        return ProgramWindowTest::answerDialog(d);
    }
    void choose(const char* name) {
        chip = name;
        QTest::mouseClick(&dlg->m_light, Qt::LeftButton);
        ASSERT_TRUE(idle());
    }
    void open(const std::string& path) {
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_OPEN)->click();
        ASSERT_TRUE(idle());
        // The RISC-V memory view fills behind the window's back: wait for it.
        if (auto* rsicv = dynamic_cast<CRsicvBurner*>(dlg->Burner())) {
            ASSERT_TRUE(waitUntil([rsicv] { return rsicv->ViewIdle(); }));
        }
    }
    bool run(int id) {
        button(id)->click();
        return idle() && dlg->m_light.text() == "PASS";
    }
    QStringList checksums() const {
        QStringList rows;
        auto* list = dlg->findChild<QTreeWidget*>(QString::number(IDC_CHECKSUMS));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
        return rows;
    }
    QString memoryView() const { return dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY))->toPlainText(); }
    std::string write(const std::string& name, const Bytes& image, bool linear) {
        const std::string path = joinPath(files.path(), name);
        const bool ok = linear ? CHexFile().Write32(image, path, 0x08000000, std::nullopt)
                               : CPFile::Create(path)->Write(image, path, false, 0, std::nullopt);
        EXPECT_TRUE(ok) << path;
        return path;
    }
    // The service staff's code of this hour opens the service mode.
    void enterServiceMode() {
        const std::optional<service_code::Key> key =
            service_code::LoadKey(service_code::KeyFilePath(joinPath(config.path(), "Quenlor")));
        ASSERT_TRUE(key);
        const std::string code = service_code::CurrentCode(*key, processClock().now());
        PromptScript prompt(code.c_str());
        ui.fake.dialogHandler = std::ref(prompt);
        dlg->OnModeService();
        ui.fake.dialogHandler = [this](QDialog& d) { return answerDialog(d); };
        ASSERT_EQ(dlg->Burner()->Mode(), kModeService) << log().toStdString();
    }

    // Reads the chip back the road's way; the bytes read.
    Bytes readBack(ReadWay way);

};

// The code words a read shows after "CODE:", one row per line with its
// address first, as bytes, low byte first.
Bytes codeWordsShown(const QString& view) {
    Bytes bytes;
    const qsizetype at = view.indexOf("CODE:");
    if (at < 0) return bytes;
    QString code = view.mid(at + 5);
    code = code.left(code.indexOf("EEPROM:"));
    for (const QString& line : code.split('\n', Qt::SkipEmptyParts)) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < words.size(); ++i) {
            const unsigned word = words[i].toUInt(nullptr, 16);
            bytes.push_back(static_cast<uint8_t>(word));
            bytes.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    return bytes;
}

// Words of up to 14 bits, so the OTP and MTP chips take them too.
Bytes image(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i & 1 ? (i * 3 + seed) & 0x3F : i * 7 + seed);
    return b;
}

// How a road reads the chip back.
enum class ReadWay {
    kFlashRead,    // the Read button: the chip's code as read
    kTqCopy,       // a TQ burns chips from its own copy: what it holds is what it burns
    kReadImage,    // the Read button at the address the window proposes
    kFlashArea,    // the Read button at the chip's flash
    kServiceRead,  // the Read button in the service mode: the code words shown
    kRead,         // the Read button: the code words shown
};

struct Road {
    const char* name;
    const char* chip;
    int device;             // 0 LINK, 1 TQ
    int family;
    const char* otherChip;  // of another family
    uint32_t chipBytes;     // the chip's code area
    const char* project;    // the saved project's name
    bool linearHex;         // HEX addresses from 0x08000000
    ReadWay read;
};

constexpr size_t kImageSize = 0x300;

const Road kRoads[] = {
    {"Flash on LINK", "VX8F1016", 0, kBurnerFlash, "TZ32F030C8", 0x4000, "journey.qcf", false, ReadWay::kFlashRead},
    {"Flash on TQ", "VX8F1016", 1, kBurnerFlash, "TZ32F030C8", 0x4000, "journey.qcf", false, ReadWay::kTqCopy},
    // The read starts at address 0: the chip boots from its main flash and
    // shows it there.
    {"ARM", "TZ32F030C8", 0, kBurnerArm, "VX8F1016", 0x10000, "journey.qpf", true, ReadWay::kReadImage},
    {"RISC-V over HID", "TZR3201", 0, kBurnerRsicv, "VX8F1016", 0x10000, "journey.qvf", false, ReadWay::kFlashArea},
    {"OTP", "VX16P508", 0, kBurnerOtp, "VX8F1016", 0x1000, "journey.vx", false, ReadWay::kServiceRead},
    {"MTP", "VX18M1620", 0, kBurnerMtp, "VX8F1016", 0x2000, "journey.vx", false, ReadWay::kRead},
};

Bytes JourneyTest::readBack(ReadWay way) {
    const auto readImage = [this](const char* address) {
        dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->setText(QString::asprintf("0x%zx", kImageSize));
        if (address) dlg->findChild<QComboBox*>(QString::number(IDC_ADDRESS))->setEditText(address);
        EXPECT_TRUE(run(IDC_READ)) << log().toStdString();
        // The RISC-V chip is read into the window's buffer, the ARM chip into the burner's.
        const uint8_t* read = dlg->Burner()->m_family == kBurnerArm
                                  ? dynamic_cast<CArmBurner*>(dlg->Burner())->ReadImage().data()
                                  : dlg->ReadBuffer();
        return Bytes(read, read + kImageSize);
    };
    switch (way) {
        case ReadWay::kFlashRead:
            EXPECT_TRUE(run(IDC_READ)) << log().toStdString();
            return dynamic_cast<CFlashBurner*>(dlg->Burner())->m_readCode;
        case ReadWay::kTqCopy: {
            auto* simulated = dynamic_cast<corvix::SimulatedBackend*>(corvix::backend().get());
            Bytes held(kImageSize);
            simulated->devices().back()->projectMemory().read(sim::kTqCodeAddress, held);
            return held;
        }
        case ReadWay::kReadImage:
            EXPECT_EQ(ParseReadSize(dlg->findChild<QComboBox*>(QString::number(IDC_ADDRESS))->currentText().toStdString(),
                                    0xFFFFFFFFu)
                          .value_or(1),
                      0u);
            return readImage(nullptr);
        case ReadWay::kFlashArea:
            return readImage("10000000");
        case ReadWay::kServiceRead:
            enterServiceMode();
            [[fallthrough]];
        case ReadWay::kRead:
            EXPECT_TRUE(run(IDC_READ)) << log().toStdString();
            return codeWordsShown(memoryView());
    }
    return {};
}

// One test per road, so that ctest can spread them.
class JourneyRoadTest : public JourneyTest, public ::testing::WithParamInterface<Road> {};

TEST_P(JourneyRoadTest, ProgramsReadsSavesAndReopens) {
    const Road& road = GetParam();
    SCOPED_TRACE(road.name);
    // A blank chip and an empty programmer for every road.
    corvix::ScopedBackend fresh{corvix::makeBackendFromEnvironment()};
    startProgram(road.device);
    choose(road.chip);
    ASSERT_NE(dlg->Burner(), nullptr) << log().toStdString();
    ASSERT_EQ(dlg->Burner()->m_family, road.family) << log().toStdString();

    const Bytes first = image(kImageSize, 0x11), second = image(kImageSize, 0x5C);
    const std::string hex = write("first.hex", first, road.linearHex);
    const std::string bin = joinPath(files.path(), "second.bin");
    ASSERT_TRUE(writeFileAtomically(bin, std::string(second.begin(), second.end())));
    for (const std::string& path : {hex, bin}) {
        SCOPED_TRACE(path);
        open(path);
        EXPECT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
        EXPECT_TRUE(dlg->windowTitle().endsWith(QString::fromStdString(path))) << dlg->windowTitle().toStdString();
    }

    ASSERT_TRUE(run(road.device == 1 ? IDC_DOWNLOAD : IDC_PROGRAM)) << log().toStdString();
    const Bytes read = readBack(road.read);
    ASSERT_GE(read.size(), second.size()) << log().toStdString();
    EXPECT_TRUE(std::equal(second.begin(), second.end(), read.begin())) << log().toStdString();

    const std::string project = joinPath(files.path(), road.project);
    ui.fake.fileAnswers.push_back(QString::fromStdString(project));
    button(IDC_SAVE)->click();
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + project))) << log().toStdString();
    const QStringList saved = checksums();

    // Larger than the chip: what fits loads, and the log names both sizes.
    const std::string big = joinPath(files.path(), "big.bin");
    const Bytes oversized = image(road.chipBytes + 0x400, 0x33);
    ASSERT_TRUE(writeFileAtomically(big, std::string(oversized.begin(), oversized.end())));
    open(big);
    EXPECT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    EXPECT_EQ(log().count(QString::asprintf("File size 0x%X exceeds the chip's 0x%X bytes, only the first 0x%X "
                                            "bytes were loaded: ",
                                            road.chipBytes + 0x400, road.chipBytes, road.chipBytes) +
                          QString::fromStdString(big)),
              1)
        << log().toStdString();

    // A damaged record: one line of its own names it.
    std::string text = *readFile(hex);
    const size_t second_line = text.find('\n') + 1;
    const size_t end = text.find('\n', second_line);
    const size_t digit = text[end - 1] == '\r' ? end - 2 : end - 1;
    text[digit] = text[digit] == '0' ? '1' : '0';
    const std::string damaged = joinPath(files.path(), "damaged.hex");
    ASSERT_TRUE(writeFileAtomically(damaged, text));
    open(damaged);
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    const QStringList named = log().split('\n').filter("line 2: ");
    ASSERT_EQ(named.size(), 1) << log().toStdString();
    static const QRegularExpression ownLine(QStringLiteral("^[0-9:]+(\\s|\\x{FF1A})line 2: "));
    EXPECT_TRUE(ownLine.match(named[0]).hasMatch()) << named[0].toStdString();

    // Opened in a fresh window after another family's chip, the switch off.
    startProgram(road.device);
    ASSERT_TRUE(dlg->Command(ID_AUTO_MASS_MODE)->isChecked()) << "on at every start";
    dlg->Command(ID_AUTO_MASS_MODE)->trigger();
    choose(road.otherChip);
    ASSERT_NE(dlg->Burner()->m_family, road.family);
    open(project);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    ASSERT_EQ(dlg->Burner()->m_family, road.family);
    EXPECT_EQ(dlg->Burner()->Mode(), kModeRnd);
    EXPECT_EQ(checksums(), saved);
    EXPECT_TRUE(button(IDC_SETTINGS)->isEnabled());

    // The switch on, as every start has it: production mode.
    startProgram(road.device);
    open(project);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    EXPECT_EQ(dlg->Burner()->Mode(), kModeProduction);
    EXPECT_FALSE(button(IDC_SETTINGS)->isEnabled());
    program.reset();
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, JourneyRoadTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
}  // namespace quenlor
