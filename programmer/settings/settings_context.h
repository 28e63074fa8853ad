#pragma once
// What every settings sheet, page and prompt is handed besides its family's
// request. Message boxes, file dialogs and the modal run come from
// uiServices(), time stamps from processClock(), the texts' language from
// threadUiLanguage(): the context carries only what those do not.
#include <QFont>

class QWidget;

namespace quenlor {

class ProfileStore;

struct SettingsContext {
    QWidget* parent;          // the main window
    const QFont& dialogFont;  // the main window's dialog font
    ProfileStore& profile;
};

}  // namespace quenlor
