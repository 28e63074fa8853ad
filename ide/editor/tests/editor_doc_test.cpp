/*
 * Exercises CIDEDoc and CChildFrame against real files in a scoped temporary folder.
 * FakeDocumentHost plays the project and main frame, and ScopedFakeUiServices captures every
 * message box. Each test writes bytes with file() and opens them through open(). It then edits the
 * Scintilla engine directly and checks three things: the saved bytes through read(), the
 * document's modified flag and title, and what the host recorded. Change detection is driven by
 * calling CChildFrame::OnTimer by hand after touchLater() moves the file's time forward, so no
 * real timer runs. Save-failure tests also count directory entries to confirm that nothing is left
 * beside the target.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "ide/editor/child_frame.h"
#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "ide/editor/tests/editor_fake_host.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/save_hazards.h"

#include <iostream>

namespace quenlor::ide {
namespace {

namespace fs = std::filesystem;

// Members are built in declaration order and destroyed in reverse. The host therefore goes first
// and the temp folder last, and each test gets fresh ones.
class EditorDocTest : public ::testing::Test {
protected:
    // A write failure is only a non-fatal expectation and the path is still returned, so the test
    // goes on with whatever is on disk.
    std::string file(const std::string& name, std::string_view bytes) {
        const std::string path = dir.path() + "/" + name;
        EXPECT_TRUE(quenlor::writeFileAtomically(path, bytes));
        return path;
    }
    // A missing file reads as "<missing>" rather than as empty, so a deleted file can never match
    // an expected content.
    std::string read(const std::string& path) { return quenlor::readFile(path).value_or("<missing>"); }
    // Makes the file look changed later than the document saw it.
    void touchLater(const std::string& path) {
        // Adds five seconds to the file's current time rather than setting a fixed one. Every call
        // therefore moves it further on, and repeated changes in one test each look new.
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    }
    // Returns the document even when opening failed, so tests of failure and read-only states can
    // still inspect it. It holds the fixture's host pointer, so it must not outlive the fixture.
    std::unique_ptr<CIDEDoc> open(const std::string& path) {
        auto doc = std::make_unique<CIDEDoc>(&host);
        EXPECT_TRUE(doc->OnOpenDocument(path));
        return doc;
    }

    // Emptied with each test; its listing is also how tests count leftover files.
    quenlor::ScopedTempDir dir;
    // Collects message boxes in ui.fake.messages and answers them from ui.fake.messageAnswers, so
    // no dialog ever waits for a user.
    quenlor::ScopedFakeUiServices ui;
    FakeDocumentHost host;
};

// Each case saves an unedited file and expects identical bytes. It then appends "zz" through the
// engine and expects the old bytes followed by zz in the file's own encoding, with the old line
// ends untouched.
TEST_F(EditorDocTest, EncodingsAndLineEndsRoundTrip) {
    struct Case {
        const char* name;
        // A std::string, so the UTF-16 literal given with an explicit length keeps the zero bytes
        // a C string would stop at.
        std::string bytes;
        quenlor::TextEncoding encoding;
        std::string firstLine;  // UTF-8 in the buffer
        // Plain "zz" fits every single-byte-compatible encoding here; only the UTF-16 case
        // overrides it with two bytes per character.
        std::string zz = "zz";  // "zz" in the file's encoding
    };
    // mixed.c mixes CRLF, LF and a lone CR, so a save must keep each line's own ending rather than
    // pick one style. bom.asm ends without a break, so the appended text joins its last line.
    const Case cases[] = {
        {"utf8_crlf.c", "/* \xE4\xB8\xAD\xE6\x96\x87 */\r\nint a;\r\n", quenlor::TextEncoding::Utf8,
         "/* \xE4\xB8\xAD\xE6\x96\x87 */"},
        {"utf8_lf.c", "x\ny\n", quenlor::TextEncoding::Utf8, "x"},
        {"bom.asm", "\xEF\xBB\xBF; \xE4\xB8\xAD\r\nnop", quenlor::TextEncoding::Utf8Bom, "; \xE4\xB8\xAD"},
        {"gbk.c", "// \xD6\xD0\xCE\xC4\r\nint b;\r\n", quenlor::TextEncoding::Gbk, "// \xE4\xB8\xAD\xE6\x96\x87"},
        {"mixed.c", "a\r\nb\nc\rd", quenlor::TextEncoding::Utf8, "a"},
        {"utf16.c", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), quenlor::TextEncoding::Utf16LeBom, "a",
         std::string("z\0z\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, c.bytes);
        auto doc = open(path);
        EXPECT_EQ(doc->encoding(), c.encoding);
        // lineText returns UTF-8 whatever the file's encoding, which is why the GBK case expects a
        // different firstLine than its file bytes.
        EXPECT_EQ(doc->buffer().lineText(0), c.firstLine);
        EXPECT_FALSE(doc->IsModified());
        // Untouched text goes back byte for byte.
        ASSERT_TRUE(doc->OnSaveDocument(path));
        EXPECT_EQ(read(path), c.bytes);
        // An edit is saved in the encoding and with the line ends read.
        auto& engine = doc->buffer().engine();
        // SCI_APPENDTEXT takes a byte count, here 2. Sending it to the engine bypasses every view,
        // so the document must notice the change from the engine itself.
        engine.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 2ul, "zz");
        EXPECT_TRUE(doc->IsModified());
        ASSERT_TRUE(doc->OnSaveDocument(path));
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(read(path), c.bytes + c.zz);
    }
    // None of these files should raise the read-only warning or any other message.
    EXPECT_TRUE(ui.fake.messages.empty());
}

// A four-byte sequence appended to a GBK document must not fail the save or switch the encoding,
// and reopening the file must give the same text back.
TEST_F(EditorDocTest, GbkFileKeepsCharactersBeyondTheTwoByteRange) {
    const std::string path = file("g.c", "\xD6\xD0\r\n");
    auto doc = open(path);
    doc->buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 4ul, "\xF0\x9F\x98\x80");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(doc->encoding(), quenlor::TextEncoding::Gbk);
    auto again = open(path);
    // The first line comes back as UTF-8 with its CRLF, and the four appended bytes come back
    // exactly.
    EXPECT_EQ(again->buffer().text(), "\xE4\xB8\xAD\r\n\xF0\x9F\x98\x80");
}

// Each file holds bytes that its detected encoding cannot give back exactly. Opening still
// succeeds, but the text is marked read-only with one warning, and a save is refused so the file
// stays as it was.
TEST_F(EditorDocTest, BytesThatAreNoTextOpenReadOnly) {
    // Needed only to build the CIDEView below.
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "tz-ide", dir.path());
    // Each would change on a save: the bad bytes come back as U+FFFD or not at all.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bin.asm", std::string("\x80\x00\xFF\xFEmov\r\n", 9)},
        {"bom_bad_byte.c", "\xEF\xBB\xBFint a;\xFF\r\n"},
        {"bom_beyond_unicode.c", "\xEF\xBB\xBF\xF4\x90\x80\x80\n"},
        {"utf16_lone_surrogate.c", std::string("\xFF\xFE" "a\0\x00\xD8\r\0\n\0", 10)},
        {"utf16_odd_length.c", std::string("\xFF\xFE" "a\0\r\0\n\0b", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the one-message check sees only this file's warning.
        ui.fake.messages.clear();
        const std::string path = file(c.name, c.bytes);
        auto doc = open(path);
        EXPECT_TRUE(doc->isReadOnly());
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_TRUE(ui.fake.messages[0].text.contains("read-only"));
        EXPECT_TRUE(doc->buffer().isReadOnly());
        CIDEView view(*doc, profile);
        EXPECT_TRUE(view.isReadOnly());  // the flag belongs to the text, so every pane has it
        // The refused save leaves the bytes on disk, and the document stays unmodified since
        // nothing was edited.
        EXPECT_FALSE(doc->OnSaveDocument(path));
        EXPECT_EQ(read(path), c.bytes);
        EXPECT_FALSE(doc->IsModified());
    }
}

// Saving into a folder that does not exist must fail with one error box. Title, modified state and
// path must stay as they were, and the original file is not touched.
TEST_F(EditorDocTest, FailedSaveKeepsModifiedAndSaysSo) {
    const std::string path = file("a.c", "int a;\n");
    auto doc = open(path);
    doc->buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 2ul, "//");
    const std::string title = doc->GetTitleText();
    EXPECT_FALSE(doc->OnSaveDocument(dir.path() + "/no/such/folder/a.c"));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetTitleText(), title);
    EXPECT_EQ(doc->filePath(), path);  // the failed name is not taken
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.startsWith("Cannot save "));
    // The 0xF0 mask keeps the icon bits of the Windows-style message-box flags, so only the error
    // icon is checked, not the buttons.
    EXPECT_EQ(ui.fake.messages[0].flags & 0xF0, unsigned(quenlor::MB_ICONERROR));
    EXPECT_EQ(read(path), "int a;\n");
    // No temp file is left behind.
    int entries = 0;
    // The folder held only a.c before the save, so a count of one means the failed save left
    // nothing behind here.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

// An open of a missing file fails with one message. Then a file that opened fine becomes
// unreadable, and its reload must fail without touching the buffer or its breakpoints.
TEST_F(EditorDocTest, OpenAndReloadFailuresAreReportedAndLoseNothing) {
    CIDEDoc doc(&host);
    EXPECT_FALSE(doc.OnOpenDocument(dir.path() + "/missing.c"));
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.startsWith("Cannot open "));

    // A file that became unreadable: the reload keeps the text and the breakpoints.
    const std::string real = file("real.c", "int a;\n");
    const std::string path = dir.path() + "/r.c";
    // Opening through a symlink lets the test swap the target later while the document's path
    // stays the same.
    std::filesystem::create_symlink(real, path);
    // A project index ties the document to the host's breakpoint records for that index.
    host.fileIndex[path] = 2;
    auto opened = open(path);
    // The last argument false lets other lines keep the same flag. Passing true, as done for the
    // execution line, first clears it from every other line.
    opened->buffer().setLineFlag(0, LINE_FLAG_BREAKPOINT, true, false);
    std::filesystem::remove(path);
    std::filesystem::create_symlink("/proc/self/mem", path);  // a regular file whose reads fail
    EXPECT_FALSE(opened->ReloadFromDisk());
    EXPECT_EQ(opened->buffer().text(), "int a;\n");
    EXPECT_EQ(opened->buffer().lineFlags(0), uint32_t(LINE_FLAG_BREAKPOINT));
    // The failed reload must not hand the breakpoint over to the project either; it stays only on
    // the line.
    EXPECT_TRUE(host.breakpoints.empty());
    // One message for the missing file and one for the failed reload.
    EXPECT_EQ(ui.fake.messages.size(), 2u);
}

// With the project folder set, the title is the path relative to it, and " *" is appended while
// edits are unsaved.
TEST_F(EditorDocTest, TitleFollowsProjectFolderAndModifiedState) {
    host.folder = dir.path();
    const std::string path = file("main.c", "x\n");
    host.fileIndex[path] = 0;
    auto doc = open(path);
    EXPECT_EQ(doc->GetTitleText(), "main.c");
    EXPECT_TRUE(doc->isCSource());
    doc->buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1ul, "y");
    EXPECT_EQ(doc->GetTitleText(), "main.c *");
    // A single edit flags the project as changed exactly once.
    EXPECT_EQ(host.projectChanged, 1);
    doc->buffer().engine().undo();  // back at the save point
    EXPECT_EQ(doc->GetTitleText(), "main.c");
    // At least one notification per title change; extra ones are allowed.
    EXPECT_GE(host.titleChanges, 2);
}

// Opening takes the project's records for this file's index and keeps those that fall inside the
// text. DeleteContents hands them back, shifted by the edits made since.
TEST_F(EditorDocTest, BreakpointsTravelBetweenProjectAndDocument) {
    const std::string path = file("b.asm", "l0\nl1\nl2\nl3\n");
    host.fileIndex[path] = 3;
    // Entries are line, file index, flags and origin, in the order fields() compares them. Only
    // index 3 is b.asm, so the index-4 record must stay with the host.
    host.breakpoints = {{1, 3, LINE_FLAG_BREAKPOINT, 1},
                        {2, 3, LINE_FLAG_BREAKPOINT_DISABLED, 1},
                        {99, 3, LINE_FLAG_BREAKPOINT, 1},  // beyond the end: dropped
                        {0, 4, LINE_FLAG_BREAKPOINT, 1}};
    auto doc = open(path);
    EXPECT_EQ(doc->buffer().lineFlags(1), uint32_t(LINE_FLAG_BREAKPOINT));
    EXPECT_EQ(doc->buffer().lineFlags(2), uint32_t(LINE_FLAG_BREAKPOINT_DISABLED));
    // The record at 99 lies past the four lines and is dropped, not left with the host; only the
    // other file's record remains.
    ASSERT_EQ(host.breakpoints.size(), 1u);
    EXPECT_EQ(host.breakpoints[0].fileIndex, 4);

    // Lines typed above a breakpoint carry it down with its line.
    doc->buffer().engine().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "new\n");
    // A bookmark and an execution mark are also set, to show that only breakpoints are handed
    // back.
    doc->buffer().setLineFlag(0, LINE_FLAG_BOOKMARK, true, false);
    doc->buffer().setLineFlag(4, LINE_FLAG_EXECUTION, true, true);
    doc->DeleteContents();
    // The index-4 record comes first because addBreakpoints appends after what the host kept. Each
    // returned record keeps its enabled or disabled flag.
    const std::vector<BreakpointInfo> expected = {
        {0, 4, LINE_FLAG_BREAKPOINT, 1}, {2, 3, LINE_FLAG_BREAKPOINT, 1}, {3, 3, LINE_FLAG_BREAKPOINT_DISABLED, 1}};
    EXPECT_EQ(fields(host.breakpoints), fields(expected));
    // DeleteContents empties the buffer, which still counts as one line.
    EXPECT_EQ(doc->buffer().lineCount(), 1);
}

// A file deleted under an edited document leaves the text in place and marked modified, so a later
// save recreates it. The host's watch state is back to idle once the single warning has been
// shown.
TEST_F(EditorDocTest, VanishedFileStaysOpenAndModified) {
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "tz-ide", dir.path());
    const std::string path = file("gone.c", "int kept;\n");
    // The frame takes ownership of the document returned by open().
    CChildFrame frame(open(path), host, profile);
    frame.document().buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 6ul, "typed;");
    fs::remove(path);

    // Each OnTimer call is one check of the file on disk; here it finds the file gone.
    frame.OnTimer();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].caption, "File not exist");
    EXPECT_TRUE(ui.fake.messages[0].text.startsWith(QString::fromStdString(path)));
    EXPECT_EQ(host.watchState, kFileWatchIdle);
    EXPECT_TRUE(frame.document().IsModified());
    EXPECT_EQ(frame.document().buffer().text(), "int kept;\ntyped;");
    EXPECT_TRUE(frame.document().GetTitleText().ends_with(" *"));

    // Noticed once, not every tick; undoing the typing keeps it modified.
    frame.OnTimer();
    // Back at the undo save point the document still counts as modified, because the file behind
    // it no longer exists.
    frame.document().buffer().engine().undo();
    EXPECT_TRUE(frame.document().IsModified());
    EXPECT_EQ(ui.fake.messages.size(), 1u);

    // Saving writes the file again.
    ASSERT_TRUE(frame.document().Save());
    EXPECT_FALSE(frame.document().IsModified());
    // Save writes the buffer with the typing undone, so only the original line comes back.
    EXPECT_EQ(read(path), "int kept;\n");
    // The file exists again after the save, so this check neither warns nor asks to reload.
    frame.OnTimer();
    EXPECT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(host.reloadAsked.empty());
}

// While another reload question is open, the check stays silent and leaves the document alone. It
// warns on the first check after the state returns to idle.
TEST_F(EditorDocTest, VanishedFileWhileAnotherQuestionIsOpen) {
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "tz-ide", dir.path());
    const std::string path = file("gone.c", "x\n");
    CChildFrame frame(open(path), host, profile);
    fs::remove(path);
    host.watchState = kFileWatchReloadAsked;
    frame.OnTimer();
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_FALSE(frame.document().IsModified());
    host.watchState = kFileWatchIdle;
    frame.OnTimer();
    EXPECT_EQ(ui.fake.messages.size(), 1u);
}

// The first check after opening sees no change. After each touchLater the check asks once through
// the host and acts on the answer: Cancel keeps the buffer, Yes reloads it, and All hands the work
// to reloadModifiedDocuments.
TEST_F(EditorDocTest, ChangedOutsideAsksOnceAndFollowsTheAnswer) {
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "tz-ide", dir.path());
    const std::string path = file("w.c", "old\n");
    CChildFrame frame(open(path), host, profile);
    frame.OnTimer();
    EXPECT_TRUE(host.reloadAsked.empty());

    // Rewrites the file's content; touchLater then makes sure its time differs from the one seen
    // so far.
    file("w.c", "new\n");
    touchLater(path);
    host.reloadAnswers = {ReloadAnswer::Cancel};
    frame.OnTimer();
    EXPECT_EQ(host.reloadAsked.size(), 1u);
    EXPECT_EQ(frame.document().buffer().text(), "old\n");
    frame.OnTimer();  // not again until the file changes again
    EXPECT_EQ(host.reloadAsked.size(), 1u);

    touchLater(path);
    host.reloadAnswers = {ReloadAnswer::Yes};
    frame.OnTimer();
    EXPECT_EQ(frame.document().buffer().text(), "new\n");
    EXPECT_FALSE(frame.document().IsModified());

    touchLater(path);
    host.reloadAnswers = {ReloadAnswer::All};
    frame.OnTimer();
    // All does not reload here itself: it calls the host's reloadModifiedDocuments once, and the
    // watch state ends idle.
    EXPECT_EQ(host.reloadAllCalls, 1);
    EXPECT_EQ(host.watchState, kFileWatchIdle);
}

// reloadChangedDocuments reloads each document whose file changed, asking first only where there
// are unsaved edits. Answers are consumed in order, so b gets No and c gets Yes.
TEST_F(EditorDocTest, ReloadAllAsksAboutUnsavedEdits) {
    const std::string pathA = file("a.c", "a\n");
    const std::string pathB = file("b.c", "b\n");
    const std::string pathC = file("c.c", "c\n");
    auto a = open(pathA);
    auto b = open(pathB);
    auto c = open(pathC);
    b->buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 5ul, "edit;");
    c->buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 5ul, "edit;");
    for (const auto& [path, text] : {std::pair{pathA, "A\n"}, {pathB, "B\n"}, {pathC, "C\n"}}) {
        file(fs::path(path).filename(), text);
        touchLater(path);
    }
    ui.fake.messageAnswers = {quenlor::IDNO, quenlor::IDYES};
    reloadChangedDocuments({a.get(), b.get(), c.get()});
    EXPECT_EQ(a->buffer().text(), "A\n");
    // The refusal also records the change as seen, which the next check relies on.
    EXPECT_EQ(b->buffer().text(), "b\nedit;");  // kept, and not asked again for this change
    EXPECT_TRUE(b->IsModified());
    EXPECT_FALSE(b->IsModifiedOutside());
    EXPECT_EQ(c->buffer().text(), "C\n");
    // Only b and c, which had edits, were asked; a was reloaded without a question.
    EXPECT_EQ(ui.fake.messages.size(), 2u);
}

// Closing with unsaved edits asks first. Cancel keeps the frame open with breakpoints still in the
// document. No closes without saving, hands the breakpoints to the project and has the host drop
// the path's bookmarks.
TEST_F(EditorDocTest, CloseHandsOverBreakpointsAndDropsBookmarks) {
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "tz-ide", dir.path());
    const std::string path = file("k.c", "a\nb\n");
    host.fileIndex[path] = 0;
    auto frame = std::make_unique<CChildFrame>(open(path), host, profile);
    // Building the frame adds its tab; the tab is deleted only when the frame object is destroyed,
    // not in OnClose.
    EXPECT_EQ(host.tabsAdded, 1);
    CIDEDoc& doc = frame->document();
    doc.buffer().setLineFlag(0, LINE_FLAG_BREAKPOINT, true, false);
    doc.buffer().setLineFlag(1, LINE_FLAG_BOOKMARK, true, false);
    doc.buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1ul, "c");
    ui.fake.messageAnswers = {quenlor::IDCANCEL};
    EXPECT_FALSE(frame->OnClose());
    EXPECT_TRUE(host.breakpoints.empty());
    ui.fake.messageAnswers = {quenlor::IDNO};
    EXPECT_TRUE(frame->OnClose());
    EXPECT_EQ(host.bookmarksRemoved, std::vector<std::string>{path});
    const std::vector<BreakpointInfo> expected = {{0, 0, LINE_FLAG_BREAKPOINT, 1}};
    EXPECT_EQ(fields(host.breakpoints), fields(expected));
    // No meant "don't save", so the appended c never reached the disk.
    EXPECT_EQ(read(path), "a\nb\n");
    frame.reset();
    EXPECT_EQ(host.tabsDeleted, 1);
}

// SetPanes splits the frame into rows by columns of views over one buffer, so text and markers set
// through any pane or the document show in all.
TEST_F(EditorDocTest, PanesShareTheDocument) {
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "tz-ide", dir.path());
    CChildFrame frame(open(file("p.c", "a\nb\n")), host, profile);
    frame.SetPanes(2, 2);
    ASSERT_EQ(frame.views().size(), 4u);
    frame.views()[3]->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1ul, "c");
    frame.document().buffer().setLineFlag(1, LINE_FLAG_BREAKPOINT, true, false);
    for (CIDEView* pane : frame.views()) {
        EXPECT_EQ(pane->text(), "a\nb\nc");
        EXPECT_EQ(pane->markersAtLine(1), unsigned(markerMaskForFlags(LINE_FLAG_BREAKPOINT)));
    }
    EXPECT_TRUE(frame.document().IsModified());
    frame.SetPanes(3, 1);  // at most two rows
    EXPECT_EQ(frame.views().size(), 2u);
    frame.SetPanes(1, 1);
    EXPECT_EQ(frame.views().size(), 1u);
    // With one pane left, view() is that first pane.
    EXPECT_EQ(&frame.view(), frame.views()[0]);
}

// A new document has no path, so Save asks the host for one. No choice means cancelled and the
// edits stay unsaved. A choice saves there, adopts the path, judges the file as C source by it,
// and adds it to the project.
TEST_F(EditorDocTest, SaveAsNewFileTakesTheNewPath) {
    CIDEDoc doc(&host);
    doc.OnNewDocument();
    // isCSource follows the path, so an untitled document is not C source.
    EXPECT_FALSE(doc.isCSource());
    doc.buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 5ul, "int;\n");
    EXPECT_FALSE(doc.Save());  // the dialog was cancelled
    EXPECT_TRUE(doc.IsModified());
    host.newFile = NewFileChoice{dir.path() + "/new.c", true};
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(doc.filePath(), dir.path() + "/new.c");
    EXPECT_TRUE(doc.isCSource());
    EXPECT_EQ(host.addedFiles, std::vector<std::string>{dir.path() + "/new.c"});
    EXPECT_EQ(read(dir.path() + "/new.c"), "int;\n");
}

// Saving through a relative symlink must write into its target and leave the link a link, with
// nothing extra left in either folder.
TEST_F(EditorDocTest, ASaveThroughALinkChangesTheLinkedFileAndKeepsTheLink) {
    ASSERT_TRUE(quenlor::makeDirectories(dir.path() + "/shared"));
    const std::string real = dir.path() + "/shared/a.c";
    ASSERT_TRUE(quenlor::writeFileAtomically(real, "int a;\n"));
    const std::string link = dir.path() + "/a.c";
    // The target is relative, so it resolves against the link's own folder.
    ASSERT_EQ(::symlink("shared/a.c", link.c_str()), 0);
    auto doc = open(link);
    doc->buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 7ul, "int b;\n");
    ASSERT_TRUE(doc->OnSaveDocument(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "int a;\nint b;\n");
    // Any entry other than the named ones would be reported as stray.
    EXPECT_EQ(strayFiles(dir.path(), {"a.c", "shared"}), std::vector<std::string>{});
    EXPECT_EQ(strayFiles(dir.path() + "/shared", {"a.c"}), std::vector<std::string>{});
}

// Each hazard in kSaveHazards is applied around one save. The save must fail with one "Cannot
// save" message, keep the edits unsaved, leave the old bytes and leave no extra file.
TEST_F(EditorDocTest, AHostileDiskRefusesTheSaveAndKeepsTheOldFile) {
    const std::string old = "int a;\n";
    for (const SaveHazard hazard : kSaveHazards) {
        SCOPED_TRACE(hazardName(hazard));
        // Hazards that cannot be produced here are reported on stdout and skipped rather than
        // failed.
        if (const std::string why = ScopedSaveHazard::skipWhy(hazard); !why.empty()) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        // Each pass rewrites a.c and opens a fresh document, so one hazard's outcome cannot carry
        // into the next.
        const std::string path = file("a.c", old);
        auto doc = open(path);
        doc->buffer().engine().SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 7ul, "int b;\n");
        ui.fake.messages.clear();
        {
            // The hazard lasts only for this save, so the checks below read the disk without it.
            ScopedSaveHazard h(hazard, path);
            EXPECT_FALSE(doc->OnSaveDocument(path));
        }
        EXPECT_TRUE(doc->IsModified());
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_TRUE(ui.fake.messages[0].text.startsWith("Cannot save "));
        EXPECT_EQ(read(path), old);
        EXPECT_EQ(strayFiles(dir.path(), {"a.c"}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace quenlor::ide
