// A RISC-V chip in the program as main builds it, with QUENLOR_SIMULATE=1:
// the shipped chip, an image opened from a file, the Program button and a
// read-back, all against the simulated programmer's bridge and chip.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/rsicv_set_burner.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#include "programmer/ui/tests/program_window_fixture.h"

namespace quenlor {
namespace {

// Real time, but the programmer's fixed pauses pass quickly.
class RsicvProgramTest : public ProgramWindowTest {
protected:
    ~RsicvProgramTest() override {
        if (dlg) waitUntil([this] { return !rsicv() || rsicv()->ViewIdle(); }, 5000);
        program.reset();  // while the dialog handler's state lives
    }
    CRsicvBurner* rsicv() const { return dynamic_cast<CRsicvBurner*>(dlg->Burner()); }

};

TEST_F(RsicvProgramTest, TheShippedChipIsProgrammedAndReadBack) {
    program = std::make_unique<ProgrammerProgram>();
    program->app.Profile().writeInt("Settings", "LANGID", 1033);
    program->app.Profile().writeString("SET", "Mcu", "TZR3201");
    dlg = &program->app.StartMainWindow();
    dlg->show();
    ASSERT_TRUE(idle());
    ASSERT_NE(rsicv(), nullptr);

    std::vector<uint8_t> image(0x900);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 3);
    const std::string path = joinPath(files.path(), "app.bin");
    ASSERT_TRUE(writeFileAtomically(path, std::string(image.begin(), image.end())));
    ui.fake.fileAnswers.push_back(QString::fromStdString(path));
    button(IDC_OPEN)->click();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(waitUntil([this] { return dlg->MemoryText().startsWith("0x00000000 03 08 0D 12 "); }, 5000))
        << dlg->MemoryText().left(60).toStdString() << "\n"
        << log().toStdString();

    // The settings sheet closed with Cancel leaves the image.
    button(IDC_SETTINGS)->click();
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"182"});
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 03 08 0D 12 "));

    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    // The chip's own checksum of what it holds matched the image.
    EXPECT_TRUE(log().contains("Verify Success")) << log().toStdString();

    dlg->findChild<QLineEdit*>("1067")->setText("0x40");
    dlg->findChild<QComboBox*>("1066")->setEditText("10000010");
    button(IDC_READ)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 53 58 5D 62 ")) << dlg->MemoryText().left(60).toStdString();
    EXPECT_EQ(dlg->MemoryText().count('\n'), 4);
    EXPECT_EQ(program->app.Profile().getInt("SET", "RsicvReadSize", 0), 0x40);
}

// The burn-file list of the sheet: a file added through the file dialog at
// the FLASH start makes the image once the sheet is confirmed.
TEST_F(RsicvProgramTest, AFileAddedInTheSheetBecomesTheImage) {
    program = std::make_unique<ProgrammerProgram>();
    program->app.Profile().writeInt("Settings", "LANGID", 1033);
    program->app.Profile().writeString("SET", "Mcu", "TZR3201");
    dlg = &program->app.StartMainWindow();
    dlg->show();
    ASSERT_TRUE(idle());
    ASSERT_NE(rsicv(), nullptr);

    std::vector<uint8_t> image(0x500);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0xC0 + i % 7);
    const std::string path = joinPath(files.path(), "part.bin");
    ASSERT_TRUE(writeFileAtomically(path, std::string(image.begin(), image.end())));
    ui.fake.dialogHandler = [&](QDialog& d) {
        d.show();
        auto& sheet = dynamic_cast<CRsicvSetBurner&>(d);
        CRsicvProgramSettingDlg* burn = sheet.ProgramPage();
        burn->AreaRadio(1)->click();
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        burn->findChild<QPushButton*>("1253")->click();
        d.findChild<QPushButton*>("1", Qt::FindDirectChildrenOnly)->click();
        d.hide();
        return d.result();
    };
    button(IDC_SETTINGS)->click();
    ASSERT_EQ(rsicv()->BurnFiles().size(), 1u);
    EXPECT_EQ(rsicv()->BurnFiles()[0].path, path);
    EXPECT_EQ(rsicv()->BurnFiles()[0].address, "10000000");
    EXPECT_EQ(rsicv()->CodeImage()[0x4FF], image[0x4FF]);
    ASSERT_TRUE(waitUntil([this] { return dlg->MemoryText().startsWith("0x00000000 C0 C1 C2 C3 "); }, 5000))
        << dlg->MemoryText().left(60).toStdString() << "\n"
        << log().toStdString();

    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
}

}  // namespace
}  // namespace quenlor
