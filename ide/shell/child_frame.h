#pragma once
// The window of one source document: holds its editor view and watches the
// file on disk every 500 ms.
#include <QTimer>
#include <QWidget>
#include <memory>

namespace quenlor {
class ProfileStore;
}

namespace ide {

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
    CIDEView& view() const { return *view_; }

    // One round of the file watch (the timer's work).
    void OnTimer();
    // The frame became the active one: refresh the document's title.
    void OnMDIActivate();
    // Closing: offers to save, drops the bookmarks and located line, and
    // hands the breakpoints to the project. False when the user kept it open.
    bool OnClose();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::unique_ptr<CIDEDoc> doc_;
    IdeDocumentHost& host_;
    CIDEView* view_;
    QTimer timer_;
    bool closed_ = false;
};

}  // namespace ide
