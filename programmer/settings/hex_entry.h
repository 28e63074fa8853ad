#pragma once
// Entry rules the settings pages and the password prompts share: a typing
// limit, the hexadecimal filter and check, the exact-length rule of edits
// that must be left complete, and the integer exchange with its refusal.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QWidget;

namespace quenlor {

// Limits what the user types: at most `maxLength` characters (0: no limit)
// and, with `digitsOnly`, decimal digits only. Text the program sets is
// never cut or refused, and a stored text longer than the limit can still
// be shortened; a paste is cut to what fits. Lives as long as the edit.
class TypingLimit : public QObject {
public:
    TypingLimit(QLineEdit* edit, int maxLength, bool digitsOnly = false);

private:
    void onEdited();

    QLineEdit* edit_;
    int maxLength_;
    bool digitsOnly_;
    QString last_;  // the edit's text before the user's change
};

// Keeps only hexadecimal digits, upper-cased; when anything changed the edit
// takes the focus with the caret at the end. Runs on every text change of
// the edit, the program's own included.
void InstallHexFilter(QLineEdit* edit);
bool FilterHexInput(QLineEdit* edit);
// At the first character that is not a hexadecimal digit the edit gets the
// focus back; false then. The text is not changed.
bool CheckHexField(QLineEdit* edit, const QString& text);
// True when `text` has exactly `length` hexadecimal digits.
bool HasHexLength(const QString& text, int length);

// Edits that cannot be left until their text passes their check. The check
// runs when the user leaves an edit he changed, and reads that edit alone;
// on failure the edit takes the focus back. Leaving the window (a message
// box, a pop-up) is not leaving the edit, and Cancel ("2") or closing the
// window always goes through. Giving the focus back does not check the edit
// it leaves, so two failing edits never pass the focus to and fro.
class EditLeaveRule : public QObject {
public:
    explicit EditLeaveRule(QWidget* page);
    void add(QLineEdit* edit, std::function<bool()> passes);
    // For OK: the first enabled edit the user changed whose check fails, or
    // null. The caller tells the user and focuses it.
    QLineEdit* firstFailing() const;
    // The user changed the edit since the page showed it.
    bool touched(const QLineEdit* edit) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QLineEdit> edit;
        std::function<bool()> passes;
        bool touched = false;
    };
    void checkLeft(QLineEdit* edit);
    const Entry* find(const QObject* edit) const;

    std::vector<Entry> entries_;
    bool givingBack_ = false;
};

// The edit's text as a decimal integer in [min, max]. Otherwise the user is
// told the limits in the UI language, the edit gets the focus, and the
// result is empty.
std::optional<long long> ExchangeInteger(QWidget* page, QLineEdit* edit, long long min, long long max);
std::optional<unsigned long long> ExchangeUnsigned(QWidget* page, QLineEdit* edit, unsigned long long max);
// Tells the user an edit needs `length` hexadecimal digits and focuses it.
void RefuseHexLength(QWidget* page, QLineEdit* edit, int length);

}  // namespace quenlor
