#pragma once
// The parameters of the RISC-V test: a start address in hexadecimal, a count
// and two switches. OK hands back the address and the second switch.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;

namespace quenlor {

class COtpTest : public QDialog {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_ADDRESS = 1244,
        IDC_COUNT = 1245,
        IDC_TEST = 1242,
        IDC_FLAG = 1243,
    };

    explicit COtpTest(int langId, QWidget* parent = nullptr);

    // Address "1f800000", count 1, the first switch ticked.
    void OnInitDialog();
    void accept() override;

    QLineEdit* AddressEdit() const { return address_; }
    QLineEdit* CountEdit() const { return count_; }
    QCheckBox* FirstCheck() const { return first_; }
    QCheckBox* SecondCheck() const { return second_; }

    // After OK.
    uint32_t address = 0;
    int flag = 0;
    int count = 0;

private:
    QLineEdit* address_;
    QLineEdit* count_;
    QCheckBox* first_;
    QCheckBox* second_;
};

}  // namespace quenlor
