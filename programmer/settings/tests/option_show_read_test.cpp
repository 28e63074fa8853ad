// The read-back option view over a record: the chip's values selected,
// every box disabled but the reset-time one at 0, and nothing of the record
// kept after the view was made.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <memory>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "programmer/core/main_window_services.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/option_show_read.h"

namespace quenlor {
namespace {

// Word 0 at 0x2000 holds a 3-bit field in bits 13-15 and the reset-time field in bits 4-5, written
// low to high. Word 1 at 0x2002 holds a calibration entry and an unnamed one-bit list on bit 0.
// The calibration entry makes no row, so the list has four rows: High, reset time, the bit list
// and the package.
constexpr const char* kDeviceFile = R"([OTPOption]
OptionWords=2
OptAddr0=0x2000
OptItems0=2
OptAddr1=0x2002
OptItems1=2
[OTPOption0_Item0]
ItemType=0
Name=High
BitStart=15
BitEnd=13
ItemCount=2
Item0_Name=Six
Item0_Val=0xC000
Item1_Name=Seven
Item1_Val=0xE000
[OTPOption0_Item1]
ItemType=0
Name=复位时间选择
BitStart=4
BitEnd=5
ItemCount=2
Item0_Name=18ms
Item0_Val=0
Item1_Name=4.5ms
Item1_Val=0x10
[OTPOption1_Item0]
ItemType=3
Name=IRC校准
[OTPOption1_Item1]
ItemType=1
BitCount=1
Bit0=0
ItemCount=1
Item0_Name=On
Item0_Val=1
[Package]
PackageCount=1
OpenShortPINS=8
Item0_Name=SOP8
Item0_Val0=1
)";

class OptionShowReadTest : public ::testing::Test {
protected:
    OptionShowReadTest() {
        EXPECT_TRUE(writeFileAtomically(joinPath(dir.path(), "chip.dev"), kDeviceFile));
        record.devicePath = joinPath(dir.path(), "chip.dev");
        // First byte 1 and the rest 0 match the single SOP8 package, so no warning is raised.
        record.packageBytes = {1, 0, 0, 0, 0, 0, 0, 0};
    }
    // The tests read the list and boxes only after OnInitDialog has run. Language id 2052 gives
    // the Chinese row names checked below.
    std::unique_ptr<COptionShowRead> view(int langId = 2052) {
        auto v = std::make_unique<COptionShowRead>(record, langId);
        v->OnInitDialog();
        return v;
    }
    ScopedTempDir dir;
    // Captures message boxes so a test can count the warnings shown.
    ScopedFakeUiServices ui;
    OptionReadback record;
};

TEST_F(OptionShowReadTest, ShowsTheChipsValuesWithOnlyTheResetTimeBoxOpen) {
    struct Case {
        uint16_t mask;
        uint16_t word0;
        const char* high;
        bool resetOpen;
    };
    // A 14-bit chip: bits 14 and 15 are ignored.
    for (const Case c : {Case{0xFFFF, 0xE000, "Seven", true}, Case{0x3FFF, 0xE000, "", true},
                         Case{0xFFFF, 0xC010, "Six", false}}) {
        // 0xE000 selects Seven at mask 0xFFFF, and the case with mask 0x3FFF expects no text in
        // the High box. Bits 4-5 are 0 in 0xE000, so the reset-time box is open. 0xC010 sets bit
        // 4, the 4.5ms value, and that box is closed.
        SCOPED_TRACE(c.word0);
        record.wordMask = c.mask;
        record.optionWords[0] = c.word0;
        // Word 1 sits at index 2 because its address is 0x2002; bit 0 set selects On.
        record.optionWords[2] = 0x0001;
        const auto v = view();
        EXPECT_EQ(v->windowTitle(), "OPTION");
        EXPECT_EQ(v->objectName(), "232");
        QTableWidget* list = v->List();
        ASSERT_EQ(list->rowCount(), 4);
        EXPECT_EQ(list->item(0, 0)->text(), "High");
        // The bit list without a Name is titled with the placeholder name for language 2052.
        EXPECT_EQ(list->item(2, 0)->text(), QString::fromUtf8("未定义"));
        EXPECT_EQ(list->item(3, 0)->text(), QString::fromUtf8("封装"));
        const auto& boxes = v->Rows().Boxes();
        EXPECT_EQ(boxes[0]->currentText(), QString::fromUtf8(c.high));
        EXPECT_EQ(boxes[2]->currentText(), "On");
        EXPECT_FALSE(boxes[0]->isEnabled());
        EXPECT_FALSE(boxes[2]->isEnabled());
        EXPECT_FALSE(v->Rows().PackageBox()->isEnabled());
        EXPECT_EQ(boxes[1]->isEnabled(), c.resetOpen);
        EXPECT_EQ(v->Rows().PackageBox()->currentText(), "SOP8");
    }
    // Every case matched SOP8, so no warning appeared.
    EXPECT_TRUE(ui.fake.messages.empty());
}

TEST_F(OptionShowReadTest, KeepsItsOwnCopyAndWarnsOfAnUnknownPackage) {
    record.wordMask = 0xFFFF;
    record.optionWords[0] = 0xC000;
    record.packageBytes = {7, 7, 7, 7, 7, 7, 7, 7};
    // The record is copied to the heap and freed before OnInitDialog, so the view passes only if
    // it took its own copy at construction.
    auto copy = std::make_unique<OptionReadback>(record);
    // Language 1033 gives the English row name Package.
    auto v = std::make_unique<COptionShowRead>(*copy, 1033);
    copy.reset();
    v->OnInitDialog();
    EXPECT_EQ(v->OptionWords()[0], 0xC000);
    EXPECT_EQ(v->DevicePath(), record.devicePath);
    EXPECT_EQ(v->List()->item(3, 0)->text(), "Package");
    EXPECT_EQ(v->Rows().Boxes()[0]->currentText(), "Six");
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, QString::fromUtf8("警告！当前文件中的封装没有定义，请谨慎使用！"));
    // Bytes matching no package add an entry for the file's own package, and that entry becomes
    // the selection.
    EXPECT_EQ(v->Rows().PackageBox()->currentText(), QString::fromUtf8("文件中的封装"));
}

TEST_F(OptionShowReadTest, ADeviceFileWithoutOptionsShowsAnEmptyList) {
    // A device file that does not exist yields no rows and no message, not even the package
    // warning.
    record.devicePath = joinPath(dir.path(), "missing.dev");
    const auto v = view();
    EXPECT_EQ(v->List()->rowCount(), 0);
    EXPECT_TRUE(ui.fake.messages.empty());
}

}  // namespace
}  // namespace quenlor
