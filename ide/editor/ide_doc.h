#pragma once
// One source file shown by the IDE: its text buffer, its place on disk, its
// encoding and line ends, its title and its breakpoints' round trip with the
// project.
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ide/editor/ide_text_buffer.h"
#include "platform/text_encoding.h"

namespace quenlor::ide {

class IdeDocumentHost;

class CIDEDoc : public QObject {
    Q_OBJECT
public:
    explicit CIDEDoc(IdeDocumentHost* host, QObject* parent = nullptr);
    ~CIDEDoc() override;

    bool OnNewDocument();
    // Loads the file; false (after saying why) when it cannot be read.
    bool OnOpenDocument(const std::string& path);
    // Writes the text atomically in the encoding it was read in. A failed
    // write is reported and leaves the document modified.
    bool OnSaveDocument(const std::string& path);
    // Hands the breakpoint lines to the project, then empties the buffer.
    void DeleteContents();

    void SetModifiedFlag(bool modified);
    bool IsModified() const;

    void UpdateFileTime();
    bool IsModifiedOutside() const;
    bool ReloadFromDisk();
    // Save for a document without a path: asks for a name and place.
    bool SaveAsNewFile();
    // Save, asking for a name when there is none.
    bool Save();
    // Before closing: offers to save unsaved edits; false to keep it open.
    bool SaveModified();

    // The file vanished from disk: keep the text, mark it modified (once).
    // Returns true the first time it is noticed.
    bool NoteFileMissing();
    // The file is back: a later loss is noticed again.
    void NoteFilePresent() { missingNoticed_ = false; }
    bool fileMissingNoticed() const { return missingNoticed_; }

    std::string GetTitleText() const { return title_; }
    void RefreshTitle();
    const std::string& filePath() const { return path_; }
    bool isCSource() const { return cSource_; }
    // Opened from bytes that do not survive as text: shown, never saved.
    bool isReadOnly() const { return readOnly_; }
    quenlor::TextEncoding encoding() const { return encoding_; }
    IdeTextBuffer& buffer() { return buffer_; }
    IdeDocumentHost* host() const { return host_; }

signals:
    void titleChanged();
    void contentsReloaded();
    // The document became a C source (saved under such a name).
    void sourceKindChanged();

private:
    static std::optional<std::string> readForOpen(const std::string& path);
    void load(const std::string& path, std::string_view bytes);
    void onBufferModified(bool modified);
    void takeOverBreakpoints();

    IdeDocumentHost* host_;
    IdeTextBuffer buffer_;
    std::string path_;
    std::optional<std::filesystem::file_time_type> fileTime_;
    quenlor::TextEncoding encoding_ = quenlor::TextEncoding::Utf8;
    bool cSource_ = false;
    bool readOnly_ = false;
    bool forcedModified_ = false;  // set while the file on disk is gone
    bool missingNoticed_ = false;
    bool modified_ = false;
    std::string untitledName_ = "Untitled";
    std::string title_;
};

// Reloads every document changed outside. One with unsaved edits is reloaded
// only when the user agrees; else it keeps its text and the question does not
// come again until the file changes again.
void reloadChangedDocuments(const std::vector<CIDEDoc*>& docs);

}  // namespace quenlor::ide
