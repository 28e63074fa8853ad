#include <gtest/gtest.h>

#include "platform/qt/fake_ui_services.h"
#include "programmer/ui/qt_file_dialog.h"

using namespace quenlor;

TEST(QtFileDialogRunner, SaveReportsTheChosenFilter) {
    ScopedFakeUiServices ui;
    QtFileDialogRunner runner;
    CFileDialogHelper helper;
    helper.SetRunner(&runner);

    ui.fake.fileAnswers.push_back(QString("/w/a.bin"));
    ui.fake.selectedFilters.push_back("hex (*.hex)");
    EXPECT_EQ(helper.ShowFileDialog(false, {"qpf", "hex"}), "/w/a.bin.hex");
    EXPECT_EQ(ui.fake.lastFileFilter, "qpf (*.qpf);;hex (*.hex)");

    ui.fake.fileAnswers.push_back(QString("/w/a"));  // no filter reported: the first one
    EXPECT_EQ(helper.ShowFileDialog(false, {"qpf", "hex"}), "/w/a.qpf");

    ui.fake.fileAnswers.push_back(QString("/w/a.hex"));
    EXPECT_EQ(helper.ShowFileDialog(true, {"hex", "bin"}), "/w/a.hex");
    EXPECT_EQ(ui.fake.lastFileFilter, "Burn file (*.hex *.bin);;hex (*.hex);;bin (*.bin)");

    ui.fake.fileAnswers.push_back(std::nullopt);
    EXPECT_EQ(helper.ShowFileDialog(true, {"hex"}), "");
    ui.fake.fileAnswers.push_back(std::nullopt);
    EXPECT_EQ(helper.ShowFileDialog(false, {"hex"}), "");
}
