#pragma once
// The data-type question asked before a file is loaded into a chip with a
// data EEPROM: the file goes into the CODE image or the EEPROM image.
#include <QDialog>

#include "programmer/core/settings_dialogs.h"

class QGroupBox;
class QRadioButton;

namespace quenlor {

class CDataTypeDlg : public QDialog {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_CODE = 1184,
        IDC_EEPROM = 1185,
    };

    explicit CDataTypeDlg(int langId, QWidget* parent = nullptr);

    // CODE ticked, EEPROM cleared, captions in the language.
    void OnInitDialog();
    void accept() override;
    void reject() override;

    QRadioButton* Code() const { return code_; }
    QRadioButton* Eeprom() const { return eeprom_; }

    const int langId;
    // kDataTypeCode, kDataTypeEeprom, or kDataTypeNone once cancelled.
    int dataType = kDataTypeCode;

private:
    QGroupBox* group_;
    QRadioButton* code_;
    QRadioButton* eeprom_;
};

}  // namespace quenlor
