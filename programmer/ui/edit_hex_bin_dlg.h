#pragma once
// The data editor "Edit Data": a burner's code or EEPROM image as
// hexadecimal bytes, with buttons that fill the whole image with a test
// pattern. Edits and fills change only the control's copy; the caller copies
// it back after OK.
#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <vector>

class QPushButton;

namespace quenlor {

class CBurner;
class CHexEditCtrl;

class CEditHexBinDlg : public QDialog {
    Q_OBJECT
public:
    // `wordWidth` 14: 14-bit words in 16-bit little-endian cells.
    CEditHexBinDlg(int wordWidth, CBurner* burner, QWidget* parent = nullptr);

    // Set by the caller before OnInitDialog; not owned.
    const uint8_t* m_pSrcData = nullptr;
    size_t m_nSrcSize = 0;

    // Loads the source bytes into the control and sets the buttons up.
    void OnInitDialog();
    // One of the fill buttons (1000 to 1009).
    void OnFill(int button);

    CHexEditCtrl* HexEdit() const { return hexEdit_; }
    QPushButton* Button(int id) const;

private:
    CHexEditCtrl* hexEdit_;
    CBurner* burner_;
    int wordWidth_;
};

// Runs the editor modally over `data` (through the UI services); on OK
// `data` holds the edited bytes. Returns 1 for OK, 2 for Cancel.
int RunEditHexBinDialog(QWidget* parent, int wordWidth, CBurner* burner, std::vector<uint8_t>& data);

}  // namespace quenlor
