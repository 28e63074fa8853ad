/*
 * Tests CProject: loading .tzp project files through RecordingHost, which records what the project
 * asks of its host, saving them back, and the rules for damaged input, unknown devices, failed
 * saves, file lists, breakpoints and helper parsers. ProjectTest builds on InstallTree, which
 * supplies install folders holding device files, and adds a project folder with three sources plus
 * one file outside it. kFullProject fills every section; fullProjectText splices in the outside
 * path and expectFullProject checks what any load of that text must give. Several tests load,
 * change, save and load again, then compare the objects or the INI document on disk.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include "ide/model/line_flags.h"
#include "ide/model/project.h"
#include "ide/model/tests/test_support.h"
#include "platform/ini_document.h"
#include "platform/testing/save_hazards.h"

#include <functional>
#include <iostream>

namespace quenlor::ide::test {
namespace {

// Host calls are recorded for checking: messages, recent projects and opened documents. cancelSave
// makes saveModifiedDocuments report a cancel, `windows` supplies the open windows at close, and
// onClose runs inside closeAllDocuments so a test can act while documents close.
struct RecordingHost : ModelHost {
    void showMessage(const std::string& text, const std::string&, MessageIcon) override { messages.push_back(text); }
    void addRecentProject(const std::string& path) override { recent.push_back(path); }
    bool saveModifiedDocuments() override { return !cancelSave; }
    std::vector<OpenWindowInfo> openWindows() override { return windows; }
    void closeAllDocuments() override {
        if (onClose) onClose();
    }
    bool openDocument(const std::string& path, const WindowPlacement& placement) override {
        opened.emplace_back(path, placement);
        return true;
    }
    // The watch lists the project fills on load and that clearWatchPage empties page by page.
    WatchLists* watchLists() override { return &watches; }
    void clearWatchPage(int page) override { watches[static_cast<size_t>(page)].clear(); }

    std::vector<std::string> messages;
    std::vector<std::string> recent;
    bool cancelSave = false;
    std::vector<OpenWindowInfo> windows;
    std::function<void()> onClose;
    std::vector<std::pair<std::string, WindowPlacement>> opened;
    WatchLists watches;
};

class ProjectTest : public InstallTree {
protected:
    void SetUp() override {
        InstallTree::SetUp();
        // The dat file names version 2.1 and default chip FX16M, the fallback used for unknown
        // devices; deviceNames is scanned from the install folder so known devices can be told
        // apart.
        settings.folders = folders;
        settings.datFile = joinPath(folders.installDir, "TZ-IDE.dat");
        settings.ideVersion = "2.1.0.7";
        settings.deviceNames = ScanDeviceNames(folders.installDir);
        writeText(settings.datFile, "[SET]\nVersion=2.1\ndefault_chip=FX16M\n");
        dir = joinPath(tmp.path(), "work/proj");
        for (const char* f : {"main.c", "util.asm", "inc/defs.h"}) writeText(joinPath(dir, f), "x\n");
        // A file outside the project folder, so it is stored as an absolute path rather than a
        // relative one.
        outside = joinPath(tmp.path(), "shared/lib.asm");
        writeText(outside, "x\n");
    }
    std::string path(const std::string& name) const { return joinPath(dir, name); }

    ProjectSettings settings;
    std::string dir;
    std::string outside;
};

// Project text filling every section. File2 uses a backslash and loads as "inc/defs.h". A
// breakpoint entry reads as file index, line one higher than held in memory, and 1 for enabled or
// 0 for disabled. An open-file entry is a path, then a show state and four numbers loading as
// left, right, top, bottom. The empty oldPassword loads as kDefaultChipPassword; a watch without a
// format loads with format 0; [Other Tool] is a section the project does not use.
constexpr const char* kFullProject = R"([TZ-IDE]
Version=2.1.0.7
[File Count]
Count=4
[MCU]
PowerSupply=1
[Project Files]
File0=main.c
File1=util.asm
File2=inc\defs.h
File3=@OUTSIDE@
[Settings]
Device=FX14A
ConfigCount=3
ConfigBitValue0=100
ConfigBitValue1=200
ConfigBitValue2=300
Output=out
PostBuild=5
PostBuildCommand=copy a b
Library=uart.vxlib  spi.vxlib
init=0
clear=1
[Files]
OpenFileCounts=3
File0=main.c|3 10 20 30 40
File1=inc/defs.h|1 1 2 3 4
File2=util.asm|0 1 2 3 4
[Break]
Count=3
BP0=0 5 1
BP1=1 7 0
BP2=3 1 1
[Password]
oldPassword=
newPassword=1234
[Watch0]
Count=2
Watch0=counter 1
Watch1=0x20
[Watch2]
Count=1
Watch0=flags 3
[Other Tool]
Key=keep me
)";

std::string fullProjectText(const std::string& outside) {
    std::string text = kFullProject;
    // 9 is the length of "@OUTSIDE@".
    text.replace(text.find("@OUTSIDE@"), 9, outside);
    return text;
}

void expectFullProject(const CProject& p, const std::string& dir, const std::string& outside) {
    EXPECT_TRUE(p.isOpen);
    EXPECT_EQ(p.projectName, "demo");
    EXPECT_EQ(p.projectFolder, dir);
    ASSERT_EQ(p.files(), (std::vector<std::string>{joinPath(dir, "main.c"), joinPath(dir, "util.asm"),
                                                   joinPath(dir, "inc/defs.h"), outside}));
    EXPECT_EQ(p.device.deviceName, "FX14A");
    EXPECT_TRUE(p.device.hasCFiles);
    EXPECT_EQ(p.device.optionValues[0], 100);
    EXPECT_EQ(p.device.optionValues[1], 200);
    EXPECT_EQ(p.device.optionValues[2], 300);
    EXPECT_EQ(p.outputFolder, "out");
    EXPECT_TRUE(p.postBuild);
    EXPECT_EQ(p.postBuildCommand, "copy a b");
    EXPECT_EQ(p.library, "uart.vxlib  spi.vxlib");
    EXPECT_EQ(p.device.projectInit, 0);
    EXPECT_EQ(p.device.projectClear, 1);
    EXPECT_EQ(p.powerSupply, 1);
    EXPECT_EQ(p.device.oldPassword, kDefaultChipPassword);
    EXPECT_EQ(p.device.newPassword, "1234");
    ASSERT_GE(p.breakpoints.size(), 3u);
    EXPECT_EQ(p.breakpoints[0].fileIndex, 0);
    EXPECT_EQ(p.breakpoints[0].line, 4);
    EXPECT_EQ(p.breakpoints[0].flags, LINE_FLAG_BREAKPOINT);
    EXPECT_EQ(p.breakpoints[0].origin, 0u);
    EXPECT_EQ(p.breakpoints[1].flags, LINE_FLAG_BREAKPOINT_DISABLED);
    EXPECT_EQ(p.breakpoints[2].fileIndex, 3);
    EXPECT_EQ(p.breakpoints[2].line, 0);
}

TEST_F(ProjectTest, RoundTripOfEverySection) {
    writeText(path("demo.tzp"), fullProjectText(outside));
    RecordingHost host;
    CProject p(settings, &host);
    ASSERT_TRUE(p.Load(path("demo.tzp")));
    expectFullProject(p, dir, outside);
    EXPECT_EQ(p.breakpoints.size(), 3u);

    // Windows restored last first; state 1 takes the show state of the one before.
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[0].first, path("inc/defs.h"));
    EXPECT_EQ(host.opened[0].second.showCommand, 5);
    EXPECT_EQ(host.opened[1].first, path("main.c"));
    EXPECT_EQ(host.opened[1].second.showCommand, 3);
    EXPECT_EQ(host.opened[1].second.left, 10);
    EXPECT_EQ(host.opened[1].second.top, 30);
    EXPECT_EQ(host.opened[1].second.right, 20);
    EXPECT_EQ(host.opened[1].second.bottom, 40);
    EXPECT_EQ(host.watches[0].size(), 2u);
    EXPECT_EQ(host.watches[0][0].name, "counter");
    EXPECT_EQ(host.watches[0][0].format, 1);
    EXPECT_EQ(host.watches[0][1].format, 0);
    EXPECT_EQ(host.watches[2][0].name, "flags");
    EXPECT_EQ(host.recent, std::vector<std::string>{path("demo.tzp")});
    EXPECT_TRUE(host.messages.empty());

    // Copied before the close, which empties the host's watch lists.
    const WatchLists loadedWatches = host.watches;
    p.postBuildCommand = std::string(300, 'p');   // longer than any old text buffer
    p.library = std::string(300, 'l') + ".vxlib";
    // Close: an open document hands its breakpoint back.
    host.windows = {{path("main.c"), 3, 1, 2, 3, 4}, {outside, 2, 5, 6, 7, 8}};
    // The breakpoint handed back during the close is saved as BP3 "1 10 1", its line written one
    // higher.
    host.onClose = [&] { p.AddBreakpoint({9, 1, LINE_FLAG_BREAKPOINT, 1}); };
    ASSERT_TRUE(p.SaveAndClose());
    EXPECT_FALSE(p.isOpen);
    EXPECT_TRUE(p.files().empty());
    EXPECT_TRUE(host.watches[0].empty());

    const auto doc = IniDocument::load(path("demo.tzp"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->string("Files", "OpenFileCounts", ""), "2");
    EXPECT_EQ(doc->string("Files", "File0", ""), "main.c|3 1 2 3 4");
    // main.c is written relative to the project folder, the outside file as its absolute path.
    EXPECT_EQ(doc->string("Files", "File1", ""), outside + "|2 5 6 7 8");
    // Written with a forward slash though it was loaded from a backslash.
    EXPECT_EQ(doc->string("Project Files", "File2", ""), "inc/defs.h");
    EXPECT_EQ(doc->string("Project Files", "File3", ""), outside);
    EXPECT_EQ(doc->string("Break", "Count", ""), "4");
    EXPECT_EQ(doc->string("Break", "BP3", ""), "1 10 1");
    // The config address comes from the device and is written though the loaded text had none.
    EXPECT_EQ(doc->string("Settings", "ConfigAddress0", ""), std::to_string(0x2007));
    EXPECT_EQ(doc->string("Settings", "PostBuild", ""), "1");
    // A watch loaded without a format is written with an explicit 0.
    EXPECT_EQ(doc->string("Watch0", "Watch1", ""), "0x20 0");
    // The section the project does not use survives the save.
    EXPECT_EQ(doc->string("Other Tool", "Key", ""), "keep me");

    RecordingHost host2;
    CProject q(settings, &host2);
    ASSERT_TRUE(q.Load(path("demo.tzp")));
    EXPECT_EQ(q.postBuildCommand, std::string(300, 'p'));
    EXPECT_EQ(q.library, std::string(300, 'l') + ".vxlib");
    // The long strings are put back to the originals so expectFullProject can check the rest.
    q.postBuildCommand = "copy a b";
    q.library = "uart.vxlib  spi.vxlib";
    expectFullProject(q, dir, outside);
    EXPECT_EQ(q.breakpoints.size(), 4u);
    EXPECT_EQ(host2.watches, loadedWatches);
    EXPECT_EQ(host2.opened.size(), 2u);
}

TEST_F(ProjectTest, DamagedProjectLoadsSafely) {
    std::string text =
        "[File Count]\nCount=100000\n[Project Files]\nFile0=main.c\nFile1=util.asm\n"
        "[Settings]\nDevice=../Device/FX14A\n"
        "[Break]\nCount=12\nBP0=-1 5 1\nBP1=300 5 1\nBP2=0 0 1\nBP3=0 -4 1\nBP4=0 2\nBP5=x 2 1\nBP6=1 3 1\n"
        "BP7=0 99999999999 1\nBP8=0 4 1 1\n"
        "[Files]\nOpenFileCounts=99999999\nFile0=main.c\nFile1=main.c|1 2 3\nFile2=main.c|1 a 2 3 4\n"
        "[Watch0]\nCount=-1\nWatch0=a 1\n[Watch1]\nCount=100000\nWatch0=  \nWatch1=b\n"
        "[MCU]\nPowerSupply=-1\n";
    writeText(path("bad.tzp"), text);
    RecordingHost host;
    // Listing the name does not let a path that climbs out of the device folder be used.
    settings.deviceNames.push_back("../Device/FX14A");   // even a listed name may not leave the tree
    CProject p(settings, &host);
    ASSERT_TRUE(p.Load(path("bad.tzp")));

    EXPECT_EQ(p.fileCount(), kMaxProjectFiles);
    ASSERT_EQ(p.breakpoints.size(), 1u);
    EXPECT_EQ(p.breakpoints[0].fileIndex, 1);
    EXPECT_EQ(p.breakpoints[0].line, 2);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(host.watches[0].empty());
    ASSERT_EQ(host.watches[1].size(), 1u);
    EXPECT_EQ(host.watches[1][0].name, "b");
    EXPECT_EQ(p.powerSupply, 2);
    // The unknown device falls back to the IDE's default chip.
    EXPECT_EQ(p.device.deviceName, "FX16M");
    ASSERT_FALSE(host.messages.empty());
    // The message names the requested device and the FX16M fallback.
    EXPECT_EQ(host.messages[0], "../Device/FX14A型号不存在，已自动选为FX16M");
}

// ReadProjectFile accepts a file holding at least one project section and otherwise gives a
// reason; a refused Load leaves the project closed with an empty path, sends no message and leaves
// the file's bytes unchanged.
TEST_F(ProjectTest, AFileThatHoldsNoProjectIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;   // nullptr: accepted
    };
    const Case cases[] = {
        {"random bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x01", 20), "not a project file"},
        {"an empty file", "", "not a project file"},
        {"text of another kind", "hello world\n[Other Tool]\nKey=1\n", "not a project file"},
        {"a file count only", "[File Count]\nCount=0\n", nullptr},
        {"an example project's settings", "[Settings]\nDevice=FX14A\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(path("p.tzp"), c.bytes);
        std::string reason;
        EXPECT_EQ(CProject::ReadProjectFile(path("p.tzp"), &reason).has_value(), c.reason == nullptr);
        if (c.reason) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            RecordingHost host;
            CProject p(settings, &host);
            EXPECT_FALSE(p.Load(path("p.tzp")));
            EXPECT_FALSE(p.isOpen);
            EXPECT_TRUE(p.projectPath.empty());
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(readText(path("p.tzp")), c.bytes);
        }
    }
    // A file that is there but cannot be read names the file.
    std::string reason;
    // For a path that cannot be read, the reason contains the path.
    EXPECT_FALSE(CProject::ReadProjectFile(path("missing/none.tzp"), &reason));
    EXPECT_NE(reason.find(path("missing/none.tzp")), std::string::npos) << reason;
}

TEST_F(ProjectTest, UnknownDeviceWithoutDefaultKeepsTheDeviceRecord) {
    // With no default chip in the dat file there is nothing to fall back to: the device chosen
    // earlier, with its two register groups, stays, and SetDevice with an unknown name fails and
    // changes nothing.
    writeText(settings.datFile, "[SET]\n");
    writeText(path("p.tzp"), "[Settings]\nDevice=FXOTHER\n");
    RecordingHost host;
    CProject p(settings, &host);
    ASSERT_TRUE(p.SetDevice("FX14A"));
    ASSERT_TRUE(p.Load(path("p.tzp")));
    EXPECT_EQ(p.device.deviceName, "FX14A");
    EXPECT_EQ(p.device.registerGroups.size(), 2u);
    EXPECT_FALSE(p.SetDevice("NOPE"));
    EXPECT_EQ(p.device.deviceName, "FX14A");
}

TEST_F(ProjectTest, UnknownDeviceWithoutADatFileReadsTheBuiltInDefaultChip) {
    // The built-in default chip, with a file of its own.
    std::string text = readText(deviceFile("FX16M"));
    // 12 is the length of "Device=FX16M"; the copy declares itself as kDefaultChipName.
    text.replace(text.find("Device=FX16M"), 12, std::string("Device=") + kDefaultChipName);
    writeText(deviceFile(kDefaultChipName), text);
    // The chip info file of kChipInfoSize bytes goes with the device file; the names are scanned
    // again so the new device is listed.
    writeText(joinPath(folders.installDir, std::string("CIF/") + kDefaultChipName + ".cif"), chipInfoPattern(kChipInfoSize));
    settings.deviceNames = ScanDeviceNames(folders.installDir);
    // Removing the dat file leaves the built-in default chip as the only fallback.
    ASSERT_EQ(::unlink(settings.datFile.c_str()), 0);
    writeText(path("p.tzp"), "[Settings]\nDevice=GONE\n");
    RecordingHost host;
    CProject p(settings, &host);
    ASSERT_TRUE(p.Load(path("p.tzp")));
    EXPECT_EQ(p.device.deviceName, kDefaultChipName);
    EXPECT_TRUE(p.device.isMtp);  // read from that file, not the record's defaults
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::string("GONE型号不存在，已自动选为") + kDefaultChipName);
}

// For each hazard from kSaveHazards, the three ways of saving must fail, report a saveError, leave
// the old file's text unchanged and leave no stray files in the folder. Hazards that cannot be
// arranged here are skipped with a printed reason.
TEST_F(ProjectTest, AHostileDiskRefusesEverySaveAndKeepsTheOldFile) {
    const std::string file = path("demo.tzp");
    const std::string old = fullProjectText(outside);
    const struct {
        const char* what;
        std::function<bool(CProject&, RecordingHost&)> save;
    } saves[] = {
        {"Save", [](CProject& p, RecordingHost&) { return p.Save(); }},
        {"WriteConfigWords", [&](CProject& p, RecordingHost&) { return p.WriteConfigWords(file); }},
        {"SaveAndClose",
         [](CProject& p, RecordingHost& host) {
             // It closes whatever happens; the failure is a message.
             const size_t before = host.messages.size();
             // SaveAndClose returns true even when the save fails, so the lambda reports failure
             // as a new host message.
             EXPECT_TRUE(p.SaveAndClose());
             return host.messages.size() == before;
         }},
    };
    for (const SaveHazard hazard : kSaveHazards) {
        if (const std::string why = ScopedSaveHazard::skipWhy(hazard); !why.empty()) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        for (const auto& s : saves) {
            SCOPED_TRACE(std::string(hazardName(hazard)) + ", " + s.what);
            writeText(file, old);
            RecordingHost host;
            CProject p(settings, &host);
            ASSERT_TRUE(p.Load(file));
            // The change gives the save something new to write.
            p.powerSupply = 0;
            {
                ScopedSaveHazard h(hazard, file);
                EXPECT_FALSE(s.save(p, host));
                EXPECT_FALSE(p.saveError().empty());
            }
            EXPECT_EQ(readText(file), old);
            EXPECT_EQ(strayFiles(dir, {"demo.tzp", "main.c", "util.asm", "inc"}), std::vector<std::string>{});
        }
    }
}

TEST_F(ProjectTest, FileNamesAProjectFileCannotHoldAreRefusedOrStoredWhole) {
    writeText(path("p.tzp"), "[Settings]\nDevice=FX14A\n");
    CProject p(settings);
    ASSERT_TRUE(p.Load(path("p.tzp")));
    // A newline or carriage return in a name is refused; the other odd names are saved and
    // reloaded unchanged.
    EXPECT_FALSE(p.AddFile(path("two\nlines.asm")));
    EXPECT_FALSE(p.AddFile(path("cr\r.asm")));
    const std::vector<std::string> odd = {path("a:b.asm"), path(" lead.asm"), path("\"quoted\".asm"),
                                          path("'q'.asm")};
    for (const auto& f : odd) ASSERT_TRUE(p.AddFile(f)) << f;
    ASSERT_TRUE(p.Save());
    CProject q(settings);
    ASSERT_TRUE(q.Load(path("p.tzp")));
    std::vector<std::string> expected = p.files();
    EXPECT_EQ(q.files(), expected);
    EXPECT_EQ(q.fileCount(), 4);
}

// A step's mark goes to the file of the line record: records keep their file
// as files come and go, as breakpoints do.
TEST_F(ProjectTest, AddAndRemoveFilesKeepBreakpointsAndLineRecordsOnTheirFiles) {
    // Two files with one breakpoint each; c.asm is index 1 before any file is added.
    writeText(path("p.tzp"),
              "[File Count]\nCount=2\n[Project Files]\nFile0=a.asm\nFile1=c.asm\n[Settings]\nDevice=FX14A\n"
              "[Break]\nCount=2\nBP0=0 1 1\nBP1=1 2 1\n");
    CProject p(settings);
    ASSERT_TRUE(p.Load(path("p.tzp")));
    EXPECT_FALSE(p.device.hasCFiles);
    // Cleared so that AddFile is seen to set it.
    p.modified = false;
    // The third field of a line record is its file index; -1 marks code with no source file.
    p.lines = {{0x10, 1, 0, 0}, {0x20, 2, 1, 0}, {0x30, 3, -1, 0}};
    auto fileOfLine = [&](size_t record) {
        const int index = p.lines[record].fileIndex;
        return index < 0 ? std::string() : p.files()[static_cast<size_t>(index)];
    };

    // B.asm is inserted at index 1, between a.asm and c.asm, so c.asm moves to 2 and the line
    // record and breakpoint pointing at it are renumbered with it.
    ASSERT_TRUE(p.AddFile(path("B.asm")));
    EXPECT_EQ(fileOfLine(0), path("a.asm"));
    EXPECT_EQ(fileOfLine(1), path("c.asm"));
    EXPECT_EQ(p.lines[2].fileIndex, -1);
    EXPECT_TRUE(p.modified);
    EXPECT_EQ(p.files()[1], path("B.asm"));
    EXPECT_EQ(p.FindFileIndex(p.files()[p.breakpoints[1].fileIndex]), 2);
    EXPECT_EQ(p.files()[static_cast<size_t>(p.breakpoints[1].fileIndex)], path("c.asm"));
    EXPECT_EQ(p.files()[static_cast<size_t>(p.breakpoints[0].fileIndex)], path("a.asm"));

    EXPECT_FALSE(p.AddFile(path("C.ASM")));   // listed already, letter case aside
    // Only the file's own extension counts: a folder named "x.c" does not set hasCFiles.
    ASSERT_TRUE(p.AddFile(joinPath(dir, "x.c/d.asm")));   // a folder named like a C file
    EXPECT_FALSE(p.device.hasCFiles);
    // An upper-case ".C" extension counts as a C file.
    ASSERT_TRUE(p.AddFile(path("E.C")));
    EXPECT_TRUE(p.device.hasCFiles);

    ASSERT_TRUE(p.RemoveFile(0));   // a.asm with its breakpoint; its code has no source now
    ASSERT_EQ(p.breakpoints.size(), 1u);
    EXPECT_EQ(p.files()[static_cast<size_t>(p.breakpoints[0].fileIndex)], path("c.asm"));
    EXPECT_EQ(p.lines[0].fileIndex, -1);
    EXPECT_EQ(fileOfLine(1), path("c.asm"));
    EXPECT_EQ(p.lines[2].fileIndex, -1);
    // Indexes below 0 or at the file count are refused.
    EXPECT_FALSE(p.RemoveFile(-1));
    EXPECT_FALSE(p.RemoveFile(p.fileCount()));

    // Removes and returns the breakpoints of one file, leaving none for the others here.
    const auto taken = p.TakeBreakpoints(p.FindFileIndex(path("c.asm")));
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_TRUE(p.breakpoints.empty());

    while (p.fileCount() < kMaxProjectFiles) ASSERT_TRUE(p.AddFile(path("f" + std::to_string(p.fileCount()) + ".asm")));
    EXPECT_FALSE(p.AddFile(path("last.asm")));
}

TEST_F(ProjectTest, SaveAsOntoAnotherFileStartsEmpty) {
    writeText(path("demo.tzp"), fullProjectText(outside));
    RecordingHost host;
    CProject p(settings, &host);
    ASSERT_TRUE(p.Load(path("demo.tzp")));

    const std::string other = joinPath(tmp.path(), "elsewhere/copy.tzp");
    writeText(other, "[Break]\nCount=1\nBP0=0 3 1\n[Password]\nnewPassword=9999\n[Watch0]\nCount=1\nWatch0=x 0\n"
                     "[Files]\nOpenFileCounts=1\nFile0=main.c|1 1 1 1 1\n[Project Files]\nFile7=old.c\n");
    // Saving to another path leaves projectPath unchanged, and what the target held before is not
    // kept: its breakpoints, password, watches, open files and extra entries are gone, and no
    // "init" is written.
    ASSERT_TRUE(p.Save(other));
    EXPECT_EQ(p.projectPath, path("demo.tzp"));
    const auto doc = IniDocument::load(other);
    ASSERT_TRUE(doc);
    for (const char* section : {"Break", "Password", "Watch0", "Files", "Other Tool"}) {
        EXPECT_FALSE(doc->hasSection(section)) << section;
    }
    EXPECT_FALSE(doc->value("Project Files", "File7"));
    EXPECT_FALSE(doc->value("Settings", "init"));

    RecordingHost host2;
    CProject q(settings, &host2);
    ASSERT_TRUE(q.Load(other));
    EXPECT_EQ(q.files(), p.files());
    EXPECT_EQ(q.device.deviceName, "FX14A");
    EXPECT_EQ(q.device.optionValues, p.device.optionValues);
    EXPECT_EQ(q.powerSupply, 1);
    EXPECT_TRUE(q.breakpoints.empty());
    EXPECT_TRUE(host2.opened.empty());
    // With no password section the new password loads as the default.
    EXPECT_EQ(q.device.newPassword, kDefaultChipPassword);

    // Saving to its own file, however its path is spelt, keeps what other
    // tools wrote there.
    ASSERT_TRUE(p.Save());
    // A path spelt through "inc/.." still names the project's own file, so breakpoints and the
    // other tool's section are kept.
    ASSERT_TRUE(p.Save(joinPath(dir, "inc/../demo.tzp")));
    EXPECT_EQ(IniDocument::load(path("demo.tzp"))->string("Other Tool", "Key", ""), "keep me");
    EXPECT_EQ(IniDocument::load(path("demo.tzp"))->string("Break", "Count", ""), "3");
}

TEST_F(ProjectTest, ProjectFolderIsTakenOffOnlyAsALeadingPrefix) {
    writeText(path("p.tzp"), "[Settings]\nDevice=FX14A\n");
    CProject p(settings);
    ASSERT_TRUE(p.Load(path("p.tzp")));
    // Neither path lies inside the project folder: one merely contains the folder's path, the
    // other starts with its name, so both are stored absolute and only the real inside file is
    // relative.
    const std::string embedded = joinPath(tmp.path(), "mirror") + dir + "/z.asm";
    const std::string sibling = dir + "x/y.asm";   // folder name starts like the project folder
    ASSERT_TRUE(p.AddFile(embedded));
    ASSERT_TRUE(p.AddFile(sibling));
    ASSERT_TRUE(p.AddFile(path("sub/w.asm")));
    ASSERT_TRUE(p.Save());
    const auto doc = IniDocument::load(path("p.tzp"));
    std::vector<std::string> stored;
    for (int i = 0; i < 3; ++i) stored.push_back(doc->string("Project Files", "File" + std::to_string(i), ""));
    EXPECT_EQ(stored, (std::vector<std::string>{"sub/w.asm", sibling, embedded}));
}

TEST_F(ProjectTest, OtherIdeVersionTakesOptionWordsFromTheDevice) {
    std::string text = fullProjectText(outside);
    // With a version other than settings.ideVersion, the stored ConfigBitValue entries are ignored
    // and the option words come from the device.
    text.replace(text.find("2.1.0.7"), 7, "1.0.0.0");
    writeText(path("demo.tzp"), text);
    CProject p(settings);
    ASSERT_TRUE(p.Load(path("demo.tzp")));
    EXPECT_EQ(p.device.optionValues[0], 16383);
    EXPECT_EQ(p.device.optionValues[1], 255);
}

// Missing files are named together in one message, a relative one shown with its full path, and
// they stay in the list.
TEST_F(ProjectTest, MissingFilesAreReportedOnceAndStay) {
    writeText(path("p.tzp"),
              "[File Count]\nCount=3\n[Project Files]\nFile0=main.c\nFile1=gone.asm\nFile2=/nowhere/x.c\n"
              "[Settings]\nDevice=FX14A\n");
    RecordingHost host;
    CProject p(settings, &host);
    ASSERT_TRUE(p.Load(path("p.tzp")));
    EXPECT_EQ(p.fileCount(), 3);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "One or more files do not exist.     \r\n\r\nThese files are :\r\n" +
                                    path("gone.asm") + "\r\n/nowhere/x.c\r\n");
}

TEST_F(ProjectTest, CancelledCloseWritesNothing) {
    writeText(path("demo.tzp"), fullProjectText(outside));
    RecordingHost host;
    CProject p(settings, &host);
    ASSERT_TRUE(p.Load(path("demo.tzp")));
    const std::string before = readText(path("demo.tzp"));
    host.cancelSave = true;
    // Cancelling the save of modified documents keeps the project open and its file unchanged.
    EXPECT_FALSE(p.SaveAndClose());
    EXPECT_TRUE(p.isOpen);
    EXPECT_EQ(p.fileCount(), 4);
    EXPECT_EQ(readText(path("demo.tzp")), before);
}

TEST_F(ProjectTest, NewProjectWithoutPasswordSectionUsesTheDefaultPasswordAndNoDocuments) {
    // A project that was never loaded: with no open windows the save writes OpenFileCounts 0.
    CProject p(settings);
    p.projectPath = path("new.tzp");
    p.projectFolder = dir;
    ASSERT_TRUE(p.SetDevice("FX14A"));
    ASSERT_TRUE(p.SaveAndClose());
    const auto doc = IniDocument::load(path("new.tzp"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->string("Files", "OpenFileCounts", ""), "0");
    EXPECT_EQ(doc->string("Settings", "Device", ""), "FX14A");

    RecordingHost host;
    CProject q(settings, &host);
    ASSERT_TRUE(q.Load(path("new.tzp")));
    EXPECT_EQ(q.device.oldPassword, kDefaultChipPassword);
    settings.defaultChipPassword = "0000";
    CProject r(settings, &host);
    ASSERT_TRUE(r.Load(path("new.tzp")));
    // The old password is stored empty, so a load fills it from settings.defaultChipPassword and
    // changing the setting changes the result.
    EXPECT_EQ(r.device.oldPassword, "0000");   // stored empty, loads as the setting
}

// Sets both the access and the modification time to t seconds, with no microseconds.
void setModificationTime(const std::string& file, time_t t) {
    const timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// After the modified flag is cleared, NeedsBuild compares the HEX file's time with the sources': a
// missing HEX file means a build, and the missing gone.c does not force one.
TEST_F(ProjectTest, NeedsBuildComparesTheHexFileWithTheSources) {
    writeText(path("p.tzp"), "[File Count]\nCount=2\n[Project Files]\nFile0=main.c\nFile1=gone.c\n[Settings]\nDevice=FX14A\n");
    CProject p(settings);
    ASSERT_TRUE(p.Load(path("p.tzp")));
    EXPECT_TRUE(p.NeedsBuild());   // a freshly opened project always builds
    p.modified = false;
    EXPECT_TRUE(p.NeedsBuild());   // no HEX file yet
    writeText(path("p.hex"), ":00000001FF\n");
    setModificationTime(path("main.c"), 1'800'000'000);
    setModificationTime(path("p.hex"), 1'800'000'100);
    EXPECT_FALSE(p.NeedsBuild());
    setModificationTime(path("main.c"), 1'800'000'200);
    EXPECT_TRUE(p.NeedsBuild());
    // RememberHexTime stores the HEX file's modification time, here the earlier one set above.
    p.RememberHexTime();
    EXPECT_EQ(p.hexTime, 1'800'000'100);
}

TEST(ProjectHelpers, ParsersAndSymbolLookup) {
    struct PlacementCase {
        const char* text;
        bool ok;
        std::array<int, 5> values;
    };
    // A placement needs at least five integers; leading or doubled spaces and negative numbers are
    // accepted, and a sixth number is ignored.
    for (const auto& c : std::vector<PlacementCase>{{"3 1 2 3 4", true, {3, 1, 2, 3, 4}},
                                                    {" 1  -5 2 3 4 9", true, {1, -5, 2, 3, 4}},
                                                    {"1 2 3 4", false, {}},
                                                    {"1 2 x 4 5", false, {}},
                                                    {"", false, {}}}) {
        std::array<int, 5> out{};
        EXPECT_EQ(CProject::ParsePlacement(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.values) << c.text;
        }
    }
    // Empty brackets give 0; a missing bracket, an unclosed one or a number too large gives -1.
    EXPECT_EQ(ParseArrayIndex("buf[12]"), 12);
    EXPECT_EQ(ParseArrayIndex("buf[]"), 0);
    EXPECT_EQ(ParseArrayIndex("buf[3"), -1);
    EXPECT_EQ(ParseArrayIndex("buf"), -1);
    EXPECT_EQ(ParseArrayIndex("buf[99999999999]"), -1);

    CProject p;
    // A default-built project starts on the built-in default chip.
    EXPECT_EQ(p.device.deviceName, kDefaultChipName);
    SymbolInfo s;
    s.name = "table";
    s.memoryClass = 2;
    s.size = 10;
    s.elementSizes[0] = 3;
    p.symbols.push_back(s);
    // The index in brackets is cut off before the name is looked up; names match with letter case.
    ASSERT_NE(p.FindSymbol("table[3]"), nullptr);
    // An assembler project: the first element's flag is the class / 2; the size stays.
    EXPECT_EQ(p.FindSymbol("table")->size, 10u);
    EXPECT_EQ(p.FindSymbol("table")->elementSizes[0], 1u);
    EXPECT_EQ(p.FindSymbol("Table"), nullptr);
    // In a C project the stored element size is kept as it is.
    p.SetCLanguage(1);
    p.symbols[0].elementSizes[0] = 3;
    EXPECT_EQ(p.FindSymbol("table")->elementSizes[0], 3u);

    // true sets the old password and false the new one.
    SetPasswordText(p, "0042", true);
    SetPasswordText(p, "0043", false);
    EXPECT_EQ(p.device.oldPassword, "0042");
    EXPECT_EQ(p.device.newPassword, "0043");
}

}  // namespace
}  // namespace quenlor::ide::test
