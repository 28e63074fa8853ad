#pragma once
// One page of a settings sheet. OK runs in two phases over every page in
// tab order: validate() on all of them, and commit() on all of them only
// when none refused. So a refused OK, Cancel and the close box leave every
// record and the profile as they were.
#include <QWidget>

#include "programmer/settings/settings_context.h"

namespace quenlor {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // Pages built on the shared bases keep Escape and Enter from closing the
    // sheet; a page that keeps the dialog's default passes `swallowKeys` false.
    explicit SettingsPage(const SettingsContext& context, bool swallowKeys = true, QWidget* parent = nullptr);

    // Takes the widgets' values in and checks them, with the page's own
    // messages and confirmations; may change the page's widgets, writes no
    // record and no profile value. False keeps the sheet open.
    virtual bool validate() = 0;
    // Writes what validate() accepted into the records and the profile.
    virtual void commit() = 0;
    // Another page of the sheet asks to enable or disable this page's fields
    // that depend on it. Most pages have none.
    virtual void OnEnableFields(bool enable);

    const SettingsContext& Context() const { return context_; }

signals:
    // Sent to the other pages of the sheet, in tab order.
    void enableFields(bool enable);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The main window's dialog font on the page's labels, groups, edits and
    // lists; pages call it once their controls exist.
    void ApplyDialogFont();

private:
    SettingsContext context_;
    bool swallowKeys_;
};

}  // namespace quenlor
