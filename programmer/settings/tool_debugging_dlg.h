#pragma once
// The tool-debugging dialog of the service mode: a pin and a power state to
// choose. It changes nothing and sends nothing; its send button has no action.
#include <QDialog>

class QComboBox;

namespace quenlor {

class CToolDebuggingDlg : public QDialog {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_PINS = 1216,
        IDC_POWER = 1217,
        IDC_SEND = 1218,
    };

    explicit CToolDebuggingDlg(int langId, QWidget* parent = nullptr);

    // The pins and the power states, the first of each selected.
    void OnInitDialog();

    QComboBox* Pins() const { return pins_; }
    QComboBox* Power() const { return power_; }

private:
    QComboBox* pins_;
    QComboBox* power_;
};

}  // namespace quenlor
