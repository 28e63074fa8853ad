#pragma once
// The tab sheet every chip family edits its settings in: a tab widget
// with OK (1) and Cancel (2). The sheet owns its pages, one per kind at most;
// a tab whose kind has no page shows an empty area. The sheet shows all its
// tabs and takes the size of the page in view, as far as its screen has
// room; the rest of the page scrolls. OK validates every page
// in tab order and, only when all accept, commits every page in tab order,
// then the family's own writes, and closes. Cancel and the close box run no
// page code.
#include <QDialog>
#include <array>
#include <memory>

#include "programmer/settings/settings_context.h"

class QTabWidget;
class QPushButton;

namespace quenlor {

class SettingsPage;

class CSetBurner : public QDialog {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_TABS = 1154,
    };

    // The kinds of page, in tab order.
    enum PageKind { kBasicPage, kSeniorPage, kProgramPage, kChipPage, kLimitPage, kPageKinds };

    // `family` is the burner family code (0 Flash, 1 OTP, 2 ARM, 3 MTP,
    // 4 RISC-V); `langId` the one the burner read for this sheet. Without a
    // basic tab the sheet starts at the senior one.
    CSetBurner(int family, int langId, const SettingsContext& context, bool basicTab = true);
    ~CSetBurner() override;

    // Hands a page to the sheet before OnInitDialog; replaces one of its kind.
    void SetPage(PageKind kind, std::unique_ptr<SettingsPage> page);
    SettingsPage* Page(PageKind kind) const { return pages_[kind].get(); }

    // Caption by family and `langId`, tabs from the string table in the
    // thread's UI language, the pages placed under their tabs, tab 0 shown.
    void OnInitDialog();
    // The OK button.
    void ApplyPages();

    QTabWidget* Tabs() const { return tabs_; }
    // What tab `index` shows (a page, or the empty area of a tab without
    // one), inside the area that scrolls it; nullptr for no tab.
    QWidget* PageOfTab(int index) const;
    // The page kind under tab `index`; kPageKinds for none.
    PageKind KindOfTab(int index) const;
    int family() const { return family_; }
    int langId() const { return langId_; }

protected:
    // The family's writes of what the sheet itself carries, after every page
    // committed.
    virtual void CommitSheet();

private:
    void deliverEnableFields(SettingsPage* sender, bool enable);
    // The sheet takes the size the page in view asks for, bounded by the screen.
    void fitCurrentPage();

    int family_;
    bool basicTab_;
    int langId_;
    SettingsContext context_;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::array<std::unique_ptr<SettingsPage>, kPageKinds> pages_;
    bool pagesCreated_ = false;
};

// The sheet's caption: "<family> 芯片烧录设置" or "<family> chip burn settings".
QString SetBurnerCaption(int family, int langId);

}  // namespace quenlor
