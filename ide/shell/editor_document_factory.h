#pragma once
// The source editor behind the main frame's document seam: every document
// window the frame opens is a CChildFrame over a CIDEDoc and its views.
#include "ide/editor/child_frame.h"
#include "ide/shell/document_view.h"

namespace quenlor {
class ProfileStore;
}

namespace quenlor::ide {

class EditorDocumentWindow final : public CChildFrame, public DocumentView {
    Q_OBJECT
public:
    EditorDocumentWindow(std::unique_ptr<CIDEDoc> doc, IdeDocumentHost& host, quenlor::ProfileStore& profile,
                         QWidget* parent = nullptr);
    // A window deleted without a close event (the frame closing all
    // documents) still hands its breakpoints back to the project.
    ~EditorDocumentWindow() override;

    QString DocumentPath() const override;
    bool IsDocumentModified() const override;
    bool SaveDocument() override;
    bool SaveDocumentAs() override;
    void GoToLineAndMark(int line, unsigned flag) override;
    void ClearLineFlag(unsigned flag) override;

protected:
    // The frame has asked about unsaved edits before the window closes.
    void closeEvent(QCloseEvent* e) override;

private:
    IdeDocumentHost& dialogHost_;
    quenlor::ProfileStore& dialogProfile_;
};

class EditorDocumentFactory final : public DocumentFactory {
public:
    EditorDocumentFactory(IdeDocumentHost& host, quenlor::ProfileStore& profile) : host_(host), profile_(profile) {}
    QWidget* CreateDocument(const QString& path, QWidget* parent) override;

private:
    IdeDocumentHost& host_;
    quenlor::ProfileStore& profile_;
};

// The editor window of a document window's content, or null.
EditorDocumentWindow* editorWindowOf(QWidget* content);

}  // namespace quenlor::ide
