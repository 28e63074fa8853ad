/*
 * Line-edit input rules built on Qt signals and an event filter. TypingLimit compares each user
 * edit with the previous text and rewrites the result to keep its length and digit rules. The hex
 * helpers clean or test text through FilterHexText and IsHexText. EditLeaveRule watches focus
 * leaving its registered edits and hands the focus back when a changed edit fails its check. The
 * Exchange functions parse an edit's text and, on failure, warn and refocus the edit through the
 * shared refuse helper.
 */
#include "programmer/settings/hex_entry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/qt/ui_services.h"
#include "programmer/settings/hex_text.h"

namespace quenlor {

// Parented to the edit, so the edit owns it; last_ starts as the current text so the first user
// change has a base to compare with.
TypingLimit::TypingLimit(QLineEdit* edit, int maxLength, bool digitsOnly)
    : QObject(edit), edit_(edit), maxLength_(maxLength), digitsOnly_(digitsOnly), last_(edit->text()) {
    // textEdited comes before textChanged, and only for the user's changes.
    connect(edit, &QLineEdit::textEdited, this, &TypingLimit::onEdited);
    // Runs after every change, including onEdited's own setText, so last_ holds the text the next
    // user edit starts from.
    connect(edit, &QLineEdit::textChanged, this, [this] { last_ = edit_->text(); });
}

// Finds the changed span as the common prefix and suffix of the old and new text, then filters and
// cuts only the inserted part; its own setText emits textChanged but not textEdited, so it does
// not re-enter.
void TypingLimit::onEdited() {
    const QString old = last_;
    const QString now = edit_->text();
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The bound keeps the suffix from overlapping the prefix in either string. Example: old
    // "1234", the user types 9 after "12", now "12934": prefix 2, suffix 2, inserted "9".
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    QString inserted = now.mid(prefix, now.size() - prefix - suffix);
    if (digitsOnly_) inserted.removeIf([](QChar c) { return c < '0' || c > '9'; });
    if (maxLength_ > 0) {
        const qsizetype rest = now.size() - (now.size() - prefix - suffix);
        // Room is counted against the larger of the limit and the old length, so an over-long
        // stored text can be edited but not grown. With maxLength 4 in the example above, rest is
        // 4 and room is 0, so "9" is dropped and the text stays "1234" with the caret at 2.
        const qsizetype room = std::max<qsizetype>(maxLength_, old.size()) - rest;
        inserted.truncate(std::max<qsizetype>(0, room));
    }
    const QString kept = now.left(prefix) + inserted + now.right(suffix);
    if (kept == now) return;
    edit_->setText(kept);
    edit_->setCursorPosition(static_cast<int>(prefix + inserted.size()));
}

bool FilterHexInput(QLineEdit* edit) {
    const QString text = edit->text();
    const QString clean = QString::fromStdString(FilterHexText(text.toStdString()));
    if (clean == text) return false;
    // Setting the text comes back here until it is clean.
    edit->setText(clean);
    edit->setFocus();
    edit->setCursorPosition(static_cast<int>(clean.size()));
    return true;
}

void InstallHexFilter(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { FilterHexInput(edit); });
}

// On failure only the focus changes; the edit's own text is neither read nor changed.
bool CheckHexField(QLineEdit* edit, const QString& text) {
    if (IsHexText(text.toStdString())) return true;
    edit->setFocus();
    return false;
}

bool HasHexLength(const QString& text, int length) {
    return text.size() == length && IsHexText(text.toStdString());
}

EditLeaveRule::EditLeaveRule(QWidget* page) : QObject(page) {}

// Adding one edit twice makes two entries: the textEdited handler marks both, while find returns
// the first.
void EditLeaveRule::add(QLineEdit* edit, std::function<bool()> passes) {
    entries_.push_back({edit, std::move(passes), false});
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        for (Entry& e : entries_)
            if (e.edit == edit) e.touched = true;
    });
}

const EditLeaveRule::Entry* EditLeaveRule::find(const QObject* edit) const {
    for (const Entry& e : entries_)
        if (e.edit == edit) return &e;
    return nullptr;
}

bool EditLeaveRule::touched(const QLineEdit* edit) const {
    const Entry* e = find(edit);
    return e && e->touched;
}

QLineEdit* EditLeaveRule::firstFailing() const {
    // Skips edits already destroyed (null QPointer), disabled, or never changed by the user; the
    // order is the order of add.
    for (const Entry& e : entries_)
        if (e.edit && e.edit->isEnabled() && e.touched && !e.passes()) return e.edit;
    return nullptr;
}

bool EditLeaveRule::eventFilter(QObject* watched, QEvent* event) {
    // The FocusOut that checkLeft's setFocus sends to the edit it leaves arrives while givingBack_
    // is set, which is how that edit goes unchecked.
    if (event->type() == QEvent::FocusOut && !givingBack_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // An edit being destroyed is no longer one.
        QPointer<QLineEdit> edit = qobject_cast<QLineEdit*>(watched);
        if (edit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Once the focus has moved, so that it can be given back.
            QMetaObject::invokeMethod(
                this, [this, edit] { if (edit) checkLeft(edit); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void EditLeaveRule::checkLeft(QLineEdit* edit) {
    const Entry* entry = find(edit);
    // A hidden edit (its tab left, its window closed) is checked again on OK.
    if (!entry || !entry->touched || !edit->isEnabled() || !edit->isVisible()) return;
    QWidget* now = QApplication::focusWidget();
    // If the edit has the focus again by the time the queued call runs, it was not left.
    if (now == edit) return;
    // A press on the same window's button named "2" is let through, so a failing edit cannot block
    // cancelling.
    if (auto* button = qobject_cast<QAbstractButton*>(now);
        button && button->objectName() == QLatin1String("2") && button->window() == edit->window())
        return;
    if (entry->passes()) return;
    givingBack_ = true;
    edit->setFocus(Qt::OtherFocusReason);
    givingBack_ = false;
}

namespace {

void refuse(QWidget* page, QLineEdit* edit, const QString& text) {
    // A warning box with an empty title, then the edit is focused with its whole text selected so
    // the user can retype it.
    uiServices().messageBox(page, text, {}, MB_OK | MB_ICONWARNING);
    edit->setFocus();
    edit->selectAll();
}

QString rangeText(const QString& min, const QString& max) {
    return QString::fromStdString(ownText(IDS_ENTER_INTEGER_BETWEEN, {min.toStdString(), max.toStdString()}));
}

}  // namespace

std::optional<long long> ExchangeInteger(QWidget* page, QLineEdit* edit, long long min, long long max) {
    bool ok = false;
    // Surrounding blanks are ignored. With min 1 and max 10, " 7 " gives 7; "11" or "7a" is
    // refused with a message naming 1 and 10.
    const long long value = edit->text().trimmed().toLongLong(&ok);
    if (ok && value >= min && value <= max) return value;
    refuse(page, edit, rangeText(QString::number(min), QString::number(max)));
    return std::nullopt;
}

std::optional<unsigned long long> ExchangeUnsigned(QWidget* page, QLineEdit* edit, unsigned long long max) {
    bool ok = false;
    const QString text = edit->text().trimmed();
    const unsigned long long value = text.toULongLong(&ok);
    // The minus check refuses a negative text whatever the conversion makes of it; the message
    // gives 0 as the lower bound.
    if (ok && !text.startsWith('-') && value <= max) return value;
    refuse(page, edit, rangeText(QStringLiteral("0"), QString::number(max)));
    return std::nullopt;
}

void RefuseHexLength(QWidget* page, QLineEdit* edit, int length) {
    refuse(page, edit,
           QString::fromStdString(ownText(IDS_ENTER_HEX_DIGITS, {std::to_string(length)})));
}

}  // namespace quenlor
