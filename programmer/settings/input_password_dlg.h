#pragma once
// The password prompt (164) and its variants. What is typed is masked and
// never leaves the dialog except through the caller's own buffer.
#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;
class QPushButton;

namespace quenlor {

class CInputPasswordDlg : public QDialog {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_PASSWORD = 1147,
    };

    // `font` is the main window's.
    CInputPasswordDlg(const QFont& font, QWidget* parent = nullptr);

    // The edit set up: the main window's font and the variant's limit and
    // text.
    virtual void OnInitDialog();
    // OK: the text into `password`, then the variant's store; closes with
    // Accepted.
    void accept() override;

    QLineEdit* Edit() const { return edit_; }
    QString password;

protected:
    virtual void OnEditChange();
    virtual void OnOK();
    // At most `maxLength` typed characters (0: no limit).
    void LimitTyping(int maxLength);

private:
    QFont font_;
    QLineEdit* edit_;
};

// Shows the caller's bytes as upper-case hex pairs, takes hex digits only,
// and on OK stores byte i from characters 2i and 2i+1 (a missing pair gives
// 0). Cancel leaves the bytes.
class CHexPasswordDlg : public CInputPasswordDlg {
    Q_OBJECT
public:
    CHexPasswordDlg(uint8_t* bytes, int count, const QFont& font, QWidget* parent = nullptr);
    void OnInitDialog() override;

protected:
    void OnEditChange() override;
    void OnOK() override;

private:
    uint8_t* bytes_;
    int count_;
};

class CArmInputPasswordDlg : public CHexPasswordDlg {
    Q_OBJECT
public:
    // Three bytes: six hex digits.
    CArmInputPasswordDlg(uint8_t* bytes, const QFont& font, QWidget* parent = nullptr)
        : CHexPasswordDlg(bytes, 3, font, parent) {}
};

class CFlashInputPasswordDlg : public CHexPasswordDlg {
    Q_OBJECT
public:
    // Four bytes: eight hex digits.
    CFlashInputPasswordDlg(uint8_t* bytes, const QFont& font, QWidget* parent = nullptr)
        : CHexPasswordDlg(bytes, 4, font, parent) {}
};

// An empty edit of at most `maxLength` characters under the caption
// `prompt`; OK leaves the text in `password` for the caller to compare.
class COtpInputPasswordDlg : public CInputPasswordDlg {
    Q_OBJECT
public:
    COtpInputPasswordDlg(QString prompt, int maxLength, const QFont& font, QWidget* parent = nullptr);
    void OnInitDialog() override;

private:
    QString prompt_;
    int maxLength_;
};

}  // namespace quenlor
