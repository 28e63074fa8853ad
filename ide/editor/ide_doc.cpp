/*
 * Keeps one source document: its text buffer, its path, the encoding it was read in, its modified
 * state and title, and the last file time seen on disk. Opening reads the bytes; load then decodes
 * them and fills the buffer with change notices blocked. It also records the file time and takes
 * the file's breakpoints from the project, which DeleteContents hands back. The modified flag
 * follows the buffer's notices, but a forced flag keeps it set while the file is missing. Each
 * change of path or modified state passes through RefreshTitle, which notifies only when the title
 * text changes.
 */
#include "ide/editor/ide_doc.h"

#include <QSignalBlocker>
#include <QString>
#include <iostream>
#include <system_error>

#include "ide/editor/editor_line_flags.h"
#include "ide/editor/editor_rules.h"
#include "ide/editor/ide_document_host.h"
#include "ide/editor/syntax_parser.h"
#include "platform/file_io.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

namespace {

constexpr const char* kAppCaption = "TZ-IDE";

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::optional<std::filesystem::file_time_type> queryFileTime(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports failure without throwing; the caller then keeps its previous
    // file time.
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) {
        std::cerr << "Problem getting information" << std::endl;
        return std::nullopt;
    }
    return t;
}

}  // namespace

CIDEDoc::CIDEDoc(IdeDocumentHost* host, QObject* parent) : QObject(parent), host_(host) {
    connect(&buffer_, &IdeTextBuffer::modifiedChanged, this, &CIDEDoc::onBufferModified);
    // Until a path is set, the title is the untitled name.
    title_ = untitledName_;
}

CIDEDoc::~CIDEDoc() = default;

bool CIDEDoc::OnNewDocument() {
    {
        // Clearing is not an edit: while blocked, the buffer's modified notice never reaches
        // onBufferModified.
        const QSignalBlocker quiet(&buffer_);
        buffer_.clear();
    }
    path_.clear();
    encoding_ = quenlor::TextEncoding::Utf8;
    readOnly_ = false;
    buffer_.setReadOnly(false);
    forcedModified_ = missingNoticed_ = false;
    modified_ = false;
    RefreshTitle();
    return true;
}

std::optional<std::string> CIDEDoc::readForOpen(const std::string& path) {
    std::string error;
    auto bytes = quenlor::readFile(path, &error);
    // On failure the reason is shown here and nullopt is returned, so callers only test the
    // result.
    if (!bytes)
        quenlor::uiServices().messageBox(nullptr, qs("Cannot open " + path + ":\n" + error), kAppCaption,
                                         quenlor::MB_OK | quenlor::MB_ICONERROR);
    return bytes;
}

bool CIDEDoc::OnOpenDocument(const std::string& path) {
    const auto bytes = readForOpen(path);
    if (!bytes) return false;
    load(path, *bytes);
    return true;
}

void CIDEDoc::load(const std::string& path, std::string_view bytes) {
    // Plain UTF-8, the usual case, goes to the buffer as it is: a large file
    // is not copied once more before it shows.
    const bool plain = quenlor::isPlainUtf8(bytes);
    // Only bytes that are not plain UTF-8 are decoded, and the encoding found is kept for saving.
    const quenlor::DecodedText decoded = plain ? quenlor::DecodedText{} : quenlor::decodeText(bytes);
    encoding_ = plain ? quenlor::TextEncoding::Utf8 : decoded.encoding;
    path_ = path;
    {
        // Loading is not an edit: no modified notices on the way.
        const QSignalBlocker quiet(&buffer_);
        buffer_.setText(plain ? bytes : std::string_view(decoded.utf8));
    }
    forcedModified_ = missingNoticed_ = false;
    modified_ = false;
    // Bytes that are not text in the file's encoding were replaced or dropped
    // for display; saving would write that, so such a file is only shown.
    readOnly_ = !plain && !decoded.lossless;
    buffer_.setReadOnly(readOnly_);
    if (readOnly_)
        quenlor::uiServices().messageBox(
            nullptr, qs(path + " holds bytes that are not valid text in its encoding. It is opened read-only, so "
                               "that saving cannot change them."),
            kAppCaption, quenlor::MB_OK | quenlor::MB_ICONWARNING);
    // The time is taken after loading so the file just read does not count as changed outside.
    UpdateFileTime();
    // Breakpoints are placed after the text is in, because lines at or past lineCount are skipped.
    takeOverBreakpoints();
    RefreshTitle();
}

void CIDEDoc::takeOverBreakpoints() {
    if (!host_) return;
    const int index = host_->projectFileIndex(path_);
    if (index < 0) return;
    // Records beyond the end of the file are dropped with the rest.
    for (const BreakpointInfo& r : host_->takeBreakpoints(index)) {
        if (r.line < 0 || r.line >= buffer_.lineCount()) continue;
        // Each set bit of a record is applied as its own flag; shifting past the top bit gives 0
        // and ends the loop.
        for (uint32_t bit = 1; bit != 0; bit <<= 1)
            if (r.flags & bit) buffer_.setLineFlag(r.line, bit, true, false);
    }
}

void CIDEDoc::DeleteContents() {
    if (host_ && !path_.empty()) {
        const int index = host_->projectFileIndex(path_);
        if (index >= 0) {
            std::vector<BreakpointInfo> records;
            for (int line = 0, n = buffer_.lineCount(); line < n; ++line) {
                const uint32_t marks = buffer_.lineFlags(line) & LINE_FLAG_BREAKPOINT_MARKS;
                // One record is made per line with any breakpoint mark, tagged with the file's
                // project index and origin 1.
                if (marks) records.push_back({line, index, marks, 1});
            }
            if (!records.empty()) host_->addBreakpoints(records);
        }
    }
    // Emptying the buffer is not an edit, so its modified notices are blocked.
    const QSignalBlocker quiet(&buffer_);
    buffer_.clear();
}

bool CIDEDoc::OnSaveDocument(const std::string& path) {
    // A read-only document is refused here without a message.
    if (readOnly_) return false;
    const std::string text = buffer_.text();
    const quenlor::TextEncoding encoding = encoding_;
    std::string error;
    if (!quenlor::writeFileAtomically(path, quenlor::encodeText(text, encoding), &error)) {
        quenlor::uiServices().messageBox(nullptr, qs("Cannot save " + path + ":\n" + error), kAppCaption,
                                         quenlor::MB_OK | quenlor::MB_ICONERROR);
        return false;
    }
    encoding_ = encoding;
    path_ = path;
    // The new file time is taken so this save is not seen as a change made outside.
    UpdateFileTime();
    // forcedModified_ is cleared before markSaved, so a modified notice from the buffer cannot
    // keep the document marked.
    forcedModified_ = missingNoticed_ = false;
    buffer_.markSaved();
    SetModifiedFlag(false);
    RefreshTitle();
    return true;
}

// While the file is missing, forcedModified_ keeps the document modified even if undo brings the
// buffer back to its saved text.
void CIDEDoc::onBufferModified(bool modified) { SetModifiedFlag(modified || forcedModified_); }

void CIDEDoc::SetModifiedFlag(bool modified) {
    if (!modified) forcedModified_ = false;
    // Only the step from unmodified to modified, for a file in the project, marks the project
    // changed; later edits do not call the host again.
    if (modified && !modified_ && host_ && !path_.empty() && host_->projectFileIndex(path_) >= 0)
        host_->setProjectChanged();
    modified_ = modified;
    RefreshTitle();
}

bool CIDEDoc::IsModified() const { return modified_; }

void CIDEDoc::RefreshTitle() {
    const std::string title =
        documentTitle(path_, host_ ? host_->projectFolder() : std::string(), modified_, untitledName_);
    // An unchanged title emits nothing, so callers may refresh as often as they like.
    if (title == title_) return;
    title_ = title;
    emit titleChanged();
    if (host_) host_->documentTitleChanged(*this);
}

void CIDEDoc::UpdateFileTime() {
    if (!path_.empty()) {
        // If the time cannot be read, the previous one is kept.
        if (auto t = queryFileTime(path_)) fileTime_ = t;
    }
    // cSource_ only goes from false to true here, so sourceKindChanged fires at most once per
    // document.
    if (isCSourcePath(path_) && !cSource_) {
        cSource_ = true;
        // An untitled document saved as a C source is coloured as one at once.
        emit sourceKindChanged();
    }
}

bool CIDEDoc::IsModifiedOutside() const {
    if (path_.empty()) return false;
    const auto t = queryFileTime(path_);
    if (!t) return false;
    // A file never timed counts as changed; a time older than the stored one does not.
    return !fileTime_ || *t > *fileTime_;
}

bool CIDEDoc::ReloadFromDisk() {
    if (path_.empty() || !quenlor::fileExists(path_)) return false;
    // Read before letting go of the text: a file that cannot be read keeps it.
    const auto bytes = readForOpen(path_);
    if (!bytes) return false;
    const std::string path = path_;
    // DeleteContents gives the breakpoint lines to the project and load takes them back.
    // Breakpoints therefore survive a reload on lines that still exist.
    DeleteContents();
    load(path, *bytes);
    emit contentsReloaded();
    return true;
}

bool CIDEDoc::SaveAsNewFile() {
    if (!host_) return false;
    const auto choice = host_->askNewFile();
    // A cancelled dialog or an empty path leaves the document unsaved.
    if (!choice || choice->path.empty()) return false;
    if (!OnSaveDocument(choice->path)) return false;
    // The file is added to the project only after it has been written.
    if (choice->addToProject) host_->addFileToProject(choice->path);
    return true;
}

bool CIDEDoc::Save() { return path_.empty() ? SaveAsNewFile() : OnSaveDocument(path_); }

bool CIDEDoc::SaveModified() {
    if (!IsModified()) return true;
    const int answer = quenlor::uiServices().messageBox(nullptr, qs("Save changes to " + title_ + "?"), kAppCaption,
                                                        quenlor::MB_YESNOCANCEL | quenlor::MB_ICONQUESTION);
    if (answer == quenlor::IDCANCEL) return false;
    // No closes without saving; Yes returns the save's result, so a failed save keeps the window
    // open.
    return answer == quenlor::IDNO || Save();
}

bool CIDEDoc::NoteFileMissing() {
    if (missingNoticed_) return false;
    missingNoticed_ = true;
    // The forced flag holds the modified state through buffer notices until it is saved or
    // cleared.
    forcedModified_ = true;
    SetModifiedFlag(true);
    return true;
}

void reloadChangedDocuments(const std::vector<CIDEDoc*>& docs) {
    for (CIDEDoc* doc : docs) {
        // Null entries and documents unchanged on disk are skipped; one without unsaved edits is
        // reloaded without a question.
        if (!doc || !doc->IsModifiedOutside()) continue;
        if (doc->IsModified()) {
            const int answer = quenlor::uiServices().messageBox(
                nullptr,
                QString::fromStdString(doc->filePath() +
                                       " is modified outside and has unsaved changes.\nReload it and lose them?"),
                "File Modified Outside", quenlor::MB_YESNO | quenlor::MB_ICONQUESTION);
            if (answer != quenlor::IDYES) {
                // Taking the new time means the declined change is not asked about again.
                doc->UpdateFileTime();
                continue;
            }
        }
        doc->ReloadFromDisk();
    }
}

}  // namespace quenlor::ide
