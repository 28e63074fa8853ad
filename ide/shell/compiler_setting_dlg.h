#pragma once
// "Compiler Setting": the C compiler's runtime switches of the project, each
// open to change only where the device allows it.
#include <QDialog>

class QCheckBox;
class QPushButton;

namespace quenlor::ide {

class CCompilerSettingDlg : public QDialog {
    Q_OBJECT
public:
    struct Values {
        bool init = false;   // the project's switches
        bool clear = false;
        bool initEnable = false;   // the device's permissions
        bool clearEnable = false;
    };
    // The boxes show the switches; a box the device does not allow is off
    // but keeps its tick.
    explicit CCompilerSettingDlg(const Values& values, QWidget* parent = nullptr);

    // After OK: the ticks of both boxes.
    const Values& values() const { return values_; }

    QCheckBox* initBox() const { return init_; }
    QCheckBox* clearBox() const { return clear_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void OnOK();

    Values values_;
    QCheckBox* init_;
    QCheckBox* clear_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace quenlor::ide
