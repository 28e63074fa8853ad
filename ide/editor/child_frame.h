#pragma once
// The window of one source document: holds its editor view and watches the
// file on disk every 500 ms.
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QSplitter;

namespace quenlor {
class ProfileStore;
}

namespace quenlor::ide {

class CIDEDoc;
class CIDEView;
class IdeDocumentHost;

class CChildFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWatchPeriodMs = 500;

    CChildFrame(std::unique_ptr<CIDEDoc> doc, IdeDocumentHost& host, quenlor::ProfileStore& profile,
                QWidget* parent = nullptr);
    ~CChildFrame() override;

    CIDEDoc& document() const { return *doc_; }
    // The first pane; every pane shows the same document.
    CIDEView& view() const { return *views_.front(); }
    std::vector<CIDEView*> views() const { return views_; }
    // Splits into up to 2 rows by 2 columns of panes (at least 30 by 30 px).
    void SetPanes(int rows, int columns);

    // One round of the file watch (the timer's work).
    void OnTimer();
    // The frame became the active one: refresh the document's title.
    void OnMDIActivate();
    // Closing: offers to save (unless the caller has asked already), drops
    // the bookmarks and located line, and hands the breakpoints to the
    // project. False when the user kept it open.
    bool OnClose(bool offerSave = true);

signals:
    // A command of a pane's context menu that the main frame serves.
    void commandRequested(int command);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::unique_ptr<CIDEDoc> doc_;
    IdeDocumentHost& host_;
    quenlor::ProfileStore& profile_;
    QSplitter* rows_;
    std::vector<CIDEView*> views_;  // row by row
    QTimer timer_;
    bool closed_ = false;
};

}  // namespace quenlor::ide
