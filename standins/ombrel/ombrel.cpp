/*
 * Shows a modal Qt dialog listing each option word of the block as an editable hexadecimal value,
 * labelled with the word's address, and runs it through the platform's UI services. On OK every
 * edit whose text parses is written back into the matching word and 1 is returned. On cancel, or
 * on a missing or oversized block, 0 is returned and the block is left as passed. The count and
 * the addresses are never changed.
 */
#include "standins/ombrel/ombrel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <vector>

#include "platform/qt/ui_services.h"

// One edit per option word, its value in hexadecimal; OK takes them all.
extern "C" __attribute__((visibility("default"))) int OmbrelDlg(const char* deviceFile, OptionWordBlock* block) {
    // Checked before any widget exists; a count of 0 still shows a dialog with only the two
    // buttons.
    if (!block || block->count > kOmbrelMaxWords) return 0;
    QDialog dialog;
    dialog.setObjectName("OmbrelDlg");
    dialog.setWindowTitle(QString("Option - %1").arg(QString::fromLocal8Bit(deviceFile ? deviceFile : "")));
    auto* form = new QFormLayout;
    std::vector<QLineEdit*> edits;
    // One validator, owned by the dialog, serves all edits. It allows at most four digits, but an
    // edit can still be left empty.
    auto* hex = new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{1,4}"), &dialog);
    for (uint16_t i = 0; i < block->count; ++i) {
        // Shown as four uppercase digits, zero padded, so a value of 0x3A reads "003A".
        auto* edit = new QLineEdit(QString("%1").arg(block->words[i].value, 4, 16, QChar('0')).toUpper(), &dialog);
        edit->setObjectName(QString("word%1").arg(i));
        edit->setValidator(hex);
        form->addRow(QString("0x%1").arg(block->words[i].address, 4, 16, QChar('0')).toUpper(), edit);
        edits.push_back(edit);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);

    if (quenlor::uiServices().runDialog(dialog) != QDialog::Accepted) return 0;
    for (size_t i = 0; i < edits.size(); ++i) {
        bool ok = false;
        const unsigned value = edits[i]->text().toUInt(&ok, 16);
        // An empty edit fails toUInt, so that word keeps the value that was passed in.
        if (ok && value <= 0xFFFF) block->words[i].value = static_cast<uint16_t>(value);
    }
    return 1;
}
