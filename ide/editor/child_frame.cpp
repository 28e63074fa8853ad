/*
 * Wraps one document in a widget that tiles up to two by two editor panes over it and polls the
 * file on disk on a timer. The constructor builds the pane grid, registers a file tab with the
 * host and starts the timer. The destructor stops the timer and removes the tab. Each tick reads
 * and writes a watch state that the host keeps for every frame, so only one frame at a time has a
 * question about a file on screen. OnClose, reached through closeEvent, offers to save, clears
 * marks and empties the document, after which ticks do nothing.
 */
#include "ide/editor/child_frame.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_document_host.h"
#include "ide/editor/ide_view.h"
#include "platform/file_io.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

CChildFrame::CChildFrame(std::unique_ptr<CIDEDoc> doc, IdeDocumentHost& host, quenlor::ProfileStore& profile,
                         QWidget* parent)
    : QWidget(parent), doc_(std::move(doc)), host_(host), profile_(profile) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rows_ = new QSplitter(Qt::Vertical, this);
    rows_->setChildrenCollapsible(false);
    layout->addWidget(rows_);
    // SetPanes must run before the focus proxy is set, since views_ is empty until it fills it.
    SetPanes(1, 1);
    setFocusProxy(views_.front());
    connect(doc_.get(), &CIDEDoc::titleChanged, this,
            [this] { setWindowTitle(QString::fromStdString(doc_->GetTitleText())); });
    setWindowTitle(QString::fromStdString(doc_->GetTitleText()));
    host_.addFileTab(*this);
    connect(&timer_, &QTimer::timeout, this, &CChildFrame::OnTimer);
    timer_.start(kWatchPeriodMs);
}

CChildFrame::~CChildFrame() {
    timer_.stop();
    host_.deleteFileTab(*this);
    // The views go before the document they show.
    delete rows_;
}

void CChildFrame::SetPanes(int rows, int columns) {
    constexpr int kMinPane = 30;
    // Out-of-range counts are clamped, so SetPanes(3, 0) gives two rows of one pane.
    rows = std::clamp(rows, 1, 2);
    columns = std::clamp(columns, 1, 2);
    while (rows_->count() > rows) delete rows_->widget(rows_->count() - 1);
    while (rows_->count() < rows) {
        auto* row = new QSplitter(Qt::Horizontal);
        row->setChildrenCollapsible(false);
        rows_->addWidget(row);
    }
    views_.clear();
    for (int r = 0; r < rows; ++r) {
        auto* row = static_cast<QSplitter*>(rows_->widget(r));
        while (row->count() > columns) delete row->widget(row->count() - 1);
        while (row->count() < columns) {
            auto* pane = new CIDEView(*doc_, profile_);
            pane->setMinimumSize(kMinPane, kMinPane);
            connect(pane, &CIDEView::commandRequested, this, &CChildFrame::commandRequested);
            row->addWidget(pane);
        }
        // With 2 by 2, views_ holds row 0 left, row 0 right, row 1 left, row 1 right.
        for (int c = 0; c < columns; ++c) views_.push_back(static_cast<CIDEView*>(row->widget(c)));
    }
}

void CChildFrame::OnTimer() {
    if (!doc_ || closed_) return;
    // This is a reference into the host, so a value set here is seen by every other frame's tick,
    // including one that fires while the message box below is open.
    int& state = host_.fileWatchState();
    const std::string path = doc_->filePath();
    if (!path.empty() && !quenlor::fileExists(path)) {
        // Another frame's question is on screen; this frame tries again on a later tick.
        if (state != kFileWatchIdle) return;
        // The text stays: closing the window here would throw away whatever
        // the user typed. Marked modified, it is offered for saving on close.
        if (doc_->NoteFileMissing()) {
            // Reached only on the first tick of a loss, since NoteFileMissing returns false until
            // the file has come back, so the box shows once per loss.
            state = kFileWatchMissingShown;
            quenlor::uiServices().messageBox(
                this,
                QString::fromStdString(path +
                                       " doesn't exist any more. The window stays open and its text is marked "
                                       "modified; save it to write the file again."),
                QStringLiteral("File not exist"), quenlor::MB_OK | quenlor::MB_ICONINFORMATION);
            state = kFileWatchIdle;
        }
        return;
    }
    // The file is present again, so a later deletion is reported anew.
    if (doc_->fileMissingNoticed()) doc_->NoteFilePresent();
    if (state == kFileWatchIdle && doc_->IsModifiedOutside()) {
        state = kFileWatchReloadAsked;
        // Yes reloads this document and All has the host reload every document changed outside.
        // Cancel records the current file time, so the same change is not asked about again.
        switch (host_.askReload(path)) {
        case ReloadAnswer::Yes: doc_->ReloadFromDisk(); break;
        case ReloadAnswer::All: host_.reloadModifiedDocuments(); break;
        case ReloadAnswer::Cancel: doc_->UpdateFileTime(); break;
        }
        state = kFileWatchIdle;
    }
}

void CChildFrame::OnMDIActivate() {
    doc_->RefreshTitle();
    host_.documentTitleChanged(*doc_);
}

bool CChildFrame::OnClose(bool offerSave) {
    // A second close, such as closeEvent after an explicit OnClose, succeeds at once without
    // asking again.
    if (closed_) return true;
    // Passing false skips the question when the caller has asked already; a cancelled or failed
    // save keeps the window open.
    if (offerSave && !doc_->SaveModified()) return false;
    // The panes share one document, so clearing through the first pane clears these flags for all
    // of them.
    view().ClearLineFlagEverywhere(LINE_FLAG_BOOKMARK);
    view().ClearLineFlagEverywhere(LINE_FLAG_LOCATED);
    if (!doc_->filePath().empty()) host_.removeBookmarks(doc_->filePath());
    doc_->DeleteContents();
    closed_ = true;
    // The timer stays off after this, and a tick already queued returns early on closed_.
    timer_.stop();
    return true;
}

void CChildFrame::closeEvent(QCloseEvent* e) {
    if (OnClose())
        e->accept();
    else
        e->ignore();
}

}  // namespace quenlor::ide
