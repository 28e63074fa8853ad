#pragma once
// The library's application object and the helpers its dialogs share.
#include <string>

namespace quenlor::quillet {

// Nothing to start: under Qt the host's application object serves the
// library's windows. One static instance lives while the library is loaded.
class CQuilletApp {
public:
    bool InitInstance() { return true; }
};
extern CQuilletApp theQuilletApp;

// Layout factor of the screen's logical DPI (1, 1.25, 1.5, ...).
float GetDpiScale();
// Folder of the host's executable with a trailing '/'.
std::string GetHostDir();

// Constructs the wizard, runs it, destroys it; returns 1.
int RunQuilletDialog(const std::u16string& chipName, const std::u16string& databasePath);

}  // namespace quenlor::quillet
