#pragma once
// The user's hand in a settings sheet or dialog run through the fake UI
// services: `act` works on the shown dialog, then the button numbered
// `button` (1 OK, 2 Cancel) is pressed unless `act` closed the dialog.
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <string>

namespace quenlor {

template <typename Dialog>
std::function<int(QDialog&)> AnswerDialog(std::function<void(Dialog&)> act, const char* button) {
    return [act = std::move(act), button = std::string(button)](QDialog& d) {
        d.show();
        if (act) act(dynamic_cast<Dialog&>(d));
        if (d.isVisible())
            d.findChild<QPushButton*>(QString::fromStdString(button), Qt::FindDirectChildrenOnly)->click();
        const int result = d.result();
        d.hide();
        return result;
    };
}

}  // namespace quenlor
