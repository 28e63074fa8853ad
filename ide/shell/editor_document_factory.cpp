/*
 * Ties the source editor to the frame's document seam. EditorDocumentFactory makes a CIDEDoc,
 * starts or opens it, and wraps it in an EditorDocumentWindow, a CChildFrame that answers the
 * DocumentView calls by forwarding them to its document and view. Save As takes its start file
 * from the remembered dialog folders and the project folder, then writes through the document.
 */
#include "ide/shell/editor_document_factory.h"

#include <QCloseEvent>

#include "ide/shell/ide_app.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_document_host.h"
#include "ide/editor/ide_view.h"
#include "platform/qt/dialog_folders.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

// dynamic_cast is needed because DocumentView is not a QObject, so qobject_cast cannot reach it.
DocumentView* documentViewOf(QWidget* content) { return dynamic_cast<DocumentView*>(content); }

EditorDocumentWindow* editorWindowOf(QWidget* content) { return qobject_cast<EditorDocumentWindow*>(content); }

EditorDocumentWindow::EditorDocumentWindow(std::unique_ptr<CIDEDoc> doc, IdeDocumentHost& host,
                                           quenlor::ProfileStore& profile, QWidget* parent)
    : CChildFrame(std::move(doc), host, profile, parent), dialogHost_(host), dialogProfile_(profile) {
    setObjectName(QStringLiteral("EditorDocumentWindow"));
}

EditorDocumentWindow::~EditorDocumentWindow() { OnClose(false); }

QString EditorDocumentWindow::DocumentPath() const { return QString::fromStdString(document().filePath()); }

bool EditorDocumentWindow::IsDocumentModified() const { return document().IsModified(); }

bool EditorDocumentWindow::SaveDocument() { return document().Save(); }

bool EditorDocumentWindow::SaveDocumentAs() {
    quenlor::DialogFolders folders(&dialogProfile_);
    const QString start =
        folders.startFile(kSourceKind, DocumentPath(), QString::fromStdString(dialogHost_.projectFolder()));
    const auto chosen = quenlor::uiServices().saveFileName(this, "Save As", start, kSourceFilter);
    // A cancelled dialog or an empty name returns false before the folder is remembered or
    // anything is written.
    if (!chosen || chosen->isEmpty()) return false;
    folders.remember(kSourceKind, *chosen);
    return document().OnSaveDocument(chosen->toStdString());
}

void EditorDocumentWindow::GoToLineAndMark(int line, unsigned flag) { view().GoToLineAndMark(line, flag, true, true); }

void EditorDocumentWindow::ClearLineFlag(unsigned flag) { view().ClearLineFlagEverywhere(flag); }

void EditorDocumentWindow::closeEvent(QCloseEvent* e) {
    OnClose(false);
    e->accept();
}

QWidget* EditorDocumentFactory::CreateDocument(const QString& path, QWidget* parent) {
    auto doc = std::make_unique<CIDEDoc>(&host_);
    // An empty path starts an untitled document; if either call fails, null is returned and the
    // unique_ptr frees the document.
    if (path.isEmpty() ? !doc->OnNewDocument() : !doc->OnOpenDocument(path.toStdString())) return nullptr;
    return new EditorDocumentWindow(std::move(doc), host_, profile_, parent);
}

}  // namespace quenlor::ide
