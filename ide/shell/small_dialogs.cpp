/*
 * Builds the shell's small modal dialogs: find in files, go to a line or an address, reload a file
 * changed outside, editor font and background colour, and naming a new file. Each sets numeric
 * object names on itself and its controls through named(). Where a dialog has a profile, it reads
 * its history or settings from it in the constructor. Its accept override validates the entries
 * and stays open on bad input. Only valid input is written back before the base accept closes the
 * dialog. Callers read the results through the dialog's members once the dialog returns Accepted.
 */
#include "small_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "ide/shell/editor_rules.h"
#include "ide/model/find_in_files.h"
#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {
namespace {

constexpr const char* kMessageCaption = "Message";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// OK and Cancel, OK the default button.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// The object name is the id in decimal, e.g. 1003 gives "1003".
void named(QObject* object, int id) { object->setObjectName(QString::number(id)); }

// Moves `text` to the top of the combo's list, dropping an equal entry.
void moveToTop(QComboBox* combo, const QString& text) {
    // With {"a", "b", "c"} and "b", the list becomes {"b", "a", "c"}; with "d" it becomes {"d",
    // "a", "b", "c"}. The match is exact and case-sensitive, so "B" would be added beside "b".
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) combo->removeItem(at);
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Find in files

CFindInFilesDlg::CFindInFilesDlg(ProfileStore& profile, std::optional<QString> selection,
                                 const QString& projectFolder, QWidget* parent)
    : QDialog(parent), profile_(profile) {
    named(this, 151);
    setWindowTitle("Find In Files...");
    findCombo = new QComboBox(this);
    findCombo->setEditable(true);
    named(findCombo, 1003);
    folderCombo = new QComboBox(this);
    folderCombo->setEditable(true);
    named(folderCombo, 1004);
    browse = new QPushButton("...", this);
    named(browse, 1013);
    matchCase = new QCheckBox("Match &case", this);
    named(matchCase, 1014);
    wholeWord = new QCheckBox("Match &whole word only", this);
    named(wholeWord, 1015);
    fileTypes = new QComboBox(this);
    named(fileTypes, 1002);
    for (const FindFileType& type : FindFileTypes()) fileTypes->addItem(type.shown);
    subfolders = new QCheckBox("Look in &subfolders", this);
    named(subfolders, 1016);
    subfolders->setChecked(true);

    // The stored count may exceed what is read; only the first kHistoryRead entries are loaded,
    // newest first.
    const int count = profile_.getInt(kSection, "Count", 0);
    for (int i = 0; i < std::min(count, kHistoryRead); ++i)
        findCombo->addItem(qs(profile_.getString(kSection, "Find" + std::to_string(i))));
    // A selection passed in wins over the history; without one, the newest history entry is shown.
    if (selection) findCombo->setEditText(*selection);
    else if (findCombo->count() > 0) findCombo->setCurrentIndex(0);
    const int folders = profile_.getInt(kSection, "FolderCount", 0);
    // The project folder is shown only when a folder history exists; with no history the folder
    // edit starts empty.
    if (folders > 0) {
        for (int i = 0; i < std::min(folders, kHistoryRead); ++i)
            folderCombo->addItem(qs(profile_.getString(kSection, "Folder" + std::to_string(i))));
        folderCombo->setEditText(projectFolder);
    } else {
        folderCombo->setEditText({});
    }
    fileTypes->setCurrentIndex(0);

    connect(browse, &QPushButton::clicked, this, [this] {
        if (auto chosen = uiServices().existingFolder(this, {}, folderCombo->currentText()))
            folderCombo->setEditText(*chosen);
    });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Fi&nd what:", this), 0, 0);
    grid->addWidget(findCombo, 0, 1, 1, 2);
    grid->addWidget(new QLabel("In f&older:", this), 1, 0);
    grid->addWidget(folderCombo, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(new QLabel("In files/file &types:", this), 2, 0);
    grid->addWidget(fileTypes, 2, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(matchCase);
    layout->addWidget(wholeWord);
    layout->addWidget(subfolders);
    layout->addWidget(okCancel(this));
}

int CFindInFilesDlg::mode() const {
    // Combines the two check boxes as bit flags; neither checked gives 0.
    return (matchCase->isChecked() ? kFindMatchCase : 0) | (wholeWord->isChecked() ? kFindWholeWord : 0);
}

// The index follows the order in which FindFileTypes() filled the combo.
int CFindInFilesDlg::fileType() const { return fileTypes->currentIndex(); }

bool CFindInFilesDlg::recurse() const { return subfolders->isChecked(); }

void CFindInFilesDlg::SaveHistory(QComboBox* combo, const char* countKey, const char* itemKey) {
    // Every entry currently in the combo is written, and its count with it.
    profile_.writeInt(kSection, countKey, combo->count());
    for (int i = 0; i < combo->count(); ++i)
        profile_.writeString(kSection, itemKey + std::to_string(i), combo->itemText(i).toStdString());
}

void CFindInFilesDlg::accept() {
    // Both texts are taken before moveToTop reorders the lists.
    m_strFolder = folderCombo->currentText();
    m_strFind = findCombo->currentText();
    // The lists are reordered even when validation below rejects the input, but the history is
    // saved only once both checks pass.
    moveToTop(folderCombo, m_strFolder);
    moveToTop(findCombo, m_strFind);
    if (m_strFolder.isEmpty()) {
        uiServices().messageBox(this, "Please select folder!", kMessageCaption, MB_OK | MB_ICONQUESTION);
        return;
    }
    if (m_strFind.isEmpty()) {
        uiServices().messageBox(this, "Find text can't be NULL!", kMessageCaption, MB_OK | MB_ICONQUESTION);
        return;
    }
    SaveHistory(findCombo, "Count", "Find");
    SaveHistory(folderCombo, "FolderCount", "Folder");
    QDialog::accept();
}

// ---------------------------------------------------------------------------
// Goto

int EditorGotoOwner::lineCount() const { return view_.lines(); }

void EditorGotoOwner::goToLine(int line) {
    // `line` is zero-based; the selection collapses to the start of that line, the cursor is
    // placed there and the view scrolls to it.
    view_.setSelection(line, 0, line, 0);
    view_.setCursorPosition(line, 0);
    view_.ensureLineVisible(line);
}

CGotoDlg::CGotoDlg(GotoOwner& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
    named(this, 155);
    setWindowTitle("Goto...");
    edit = new QLineEdit(this);
    named(edit, 1047);
    label = new QLabel(this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(edit);
    range = new QLabel(this);
    named(range, 1046);
    if (owner_.addressMode()) {
        label->setText("&Address : ");
        // The ROM size is shown in upper-case hexadecimal after "0x".
        range->setText("Address Range : 0 - 0x" + QString::number(owner_.romSize(), 16).toUpper());
        // textEdited fires only for the user's typing, not for setText, so upper-casing here does
        // not retrigger itself; the cursor is restored because setText moves it to the end.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            const int cursor = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(cursor);
        });
    } else {
        label->setText("&Line : ");
    }
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(range);
    layout->addWidget(okCancel(this));
    if (!owner_.addressMode()) edit->setSelection(0, 1);
    edit->setFocus();
}

void CGotoDlg::accept() {
    const QString text = edit->text().trimmed();
    if (!owner_.addressMode()) {
        bool ok = false;
        const int n = text.toInt(&ok, 10);
        if (ok && n >= 1 && n <= owner_.lineCount()) {
            owner_.goToLine(n - 1);
            QDialog::accept();
            return;
        }
        uiServices().messageBox(this, "Line num exceeds the limit of the file!", kMessageCaption,
                                MB_OK | MB_ICONINFORMATION);
    } else {
        QString digits = text;
        // Accepts "1F", "0x1F" or "0X1F" alike; the prefix is removed before parsing in base 16.
        if (digits.startsWith("0x", Qt::CaseInsensitive)) digits.remove(0, 2);
        bool ok = false;
        const qulonglong address = digits.toULongLong(&ok, 16);
        // An empty text, or a bare "0x", is rejected.
        if (ok && !digits.isEmpty() && static_cast<long long>(address) < owner_.addressLineCount() - 1LL) {
            owner_.showAddress(static_cast<uint32_t>(address));
            QDialog::accept();
            return;
        }
        uiServices().messageBox(this, "Address exceeds the memory limit!", kMessageCaption,
                                MB_OK | MB_ICONINFORMATION);
    }
    // On bad input the dialog stays open and the focus returns to the edit for another try.
    edit->setFocus();
}

// ---------------------------------------------------------------------------
// File reload

CFileReloadDlg::CFileReloadDlg(const std::string& path, QWidget* parent) : QDialog(parent) {
    named(this, 172);
    setWindowTitle("File Modified Outside, Reload it?");
    text = new QLabel(qs(path + " is modified outside, \nReload it or not?"), this);
    named(text, 1128);
    auto* buttons = new QDialogButtonBox(this);
    // The loop gives three action buttons, and each closes the dialog with its own id as the
    // result.
    for (const auto& [caption, id] : {std::pair{"&Yes", kYes}, std::pair{"&All", kAll}, std::pair{"&Cancel", kCancel}}) {
        QPushButton* button = buttons->addButton(caption, QDialogButtonBox::ActionRole);
        named(button, id);
        // `id = id` copies the structured binding into the lambda, since the binding itself cannot
        // be captured under C++17. Cancel ends as QDialog::Rejected, so closing with Escape and
        // pressing Cancel give the same result.
        connect(button, &QPushButton::clicked, this, [this, id = id] { done(id == kCancel ? int(QDialog::Rejected) : int(id)); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

// ---------------------------------------------------------------------------
// Font and background colour

const CFontColorDlg::Colour CFontColorDlg::kColours[] = {
    {0xCCEDC7, "light green"}, {0xFFFFFF, "white"},  {0xDEF9FA, "yellow"},
    {0xE2F2FF, "brown"},       {0xE0E6FD, "carmine"}, {0xCDEDE3, "green"},
    {0xF1E2DC, "blue"},        {0xFEEBE9, "purple"}, {0xEFEAEA, "aurora gray"},
    {0, nullptr},
};

// The "NULL" string ends the list; the constructor stops before it, so it never appears as a face.
const char* const CFontColorDlg::kFonts[] = {
    "Courier New", "Fixedsys", "Andale Mono",       "Monaco",   "Profont",    "Monofur",
    "Proggy",      "Droid Sans Mono", "Deja Vu Sans Mono", "Consolas", "Inconsolata", "NULL",
};

CFontColorDlg::CFontColorDlg(ProfileStore& profile, uint32_t background, QWidget* parent)
    : QDialog(parent), profile_(profile), background_(background) {
    named(this, 244);
    font = new QComboBox(this);
    font->setEditable(true);
    named(font, 1041);
    colour = new QComboBox(this);
    colour->setEditable(true);
    named(colour, 1042);
    // The editable combo shows the face name stored in the editor settings even when it is not one
    // of the listed faces.
    for (const char* const* face = kFonts; std::string_view(*face) != "NULL"; ++face) font->addItem(*face);
    font->setEditText(qs(EditorSettings(profile_).faceName()));
    int selected = 0;
    // Loops stop at the entry whose value is 0, so only the named entries become items. When no
    // entry matches the current background, the first one is selected.
    for (int i = 0; kColours[i].value != 0; ++i) {
        colour->addItem(kColours[i].name);
        if (kColours[i].value == background_) selected = i;
    }
    colour->setCurrentIndex(selected);
    auto* form = new QFormLayout;
    form->addRow("Font", font);
    form->addRow("BkColor", colour);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

void CFontColorDlg::accept() {
    EditorSettings settings(profile_);
    // An empty font text leaves the stored face name unchanged.
    if (!font->currentText().isEmpty()) settings.writeFaceName(font->currentText().toStdString());
    // A typed name that is no entry keeps the colour in use.
    const int chosen = colour->findText(colour->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    settings.writeBackgroundColor(chosen >= 0 ? kColours[chosen].value : background_);
    QDialog::accept();
}

// ---------------------------------------------------------------------------
// New file

namespace {
// The order matches the list rows, and accept picks the extension by row.
const std::pair<const char*, const char*> kNewFileTypes[] = {{"Asm Source File(*.asm)", ".asm"},
                                                             {"Asm Header File(*.inc)", ".inc"},
                                                             {"C Source File(*.c)", ".c"},
                                                             {"C Header File(*.h)", ".h"}};
}  // namespace

CNewFileDlg::CNewFileDlg(ProfileStore& profile, const std::string& projectFolder, QWidget* parent)
    : QDialog(parent), profile_(profile) {
    named(this, 156);
    setWindowTitle("Save");
    types = new QListWidget(this);
    named(types, 1008);
    for (const auto& [label, extension] : kNewFileTypes) types->addItem(label);
    // Row 2 preselects the C source type.
    types->setCurrentRow(2);
    name = new QLineEdit(this);
    named(name, 1036);
    location = new QLineEdit(this);
    location->setReadOnly(true);
    named(location, 1037);
    browse = new QPushButton("...", this);
    named(browse, 1038);
    addToProject = new QCheckBox("Add to project", this);
    named(addToProject, 1035);
    addToProject->setChecked(true);
    auto* buttons = okCancel(this);
    ok = buttons->button(QDialogButtonBox::Ok);
    // Disabled until both a name and a location exist; the textChanged handler and SetLocation
    // both re-evaluate this.
    ok->setEnabled(false);

    std::string folder = profile_.getString(kSection, kKey, projectFolder);
    // A remembered folder whose path does not contain the project folder's path is replaced by the
    // project folder. A subfolder of the project is kept.
    if (folder.find(projectFolder) == std::string::npos) folder = projectFolder;
    SetLocation(qs(folder));

    // Without a folder (no project, none chosen yet) the file would land in
    // the file system's root: OK waits for one.
    connect(name, &QLineEdit::textChanged, this,
            [this](const QString& text) { ok->setEnabled(!text.isEmpty() && !location->text().isEmpty()); });
    connect(browse, &QPushButton::clicked, this, [this] {
        if (auto chosen = uiServices().existingFolder(this, {}, location->text())) {
            SetLocation(*chosen);
            // Only a folder chosen through the browse button is remembered in the profile for the
            // next dialog.
            profile_.writeString(kSection, kKey, chosen->toStdString());
        }
    });

    auto* where = new QHBoxLayout;
    where->addWidget(location);
    where->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow("File &name:", name);
    form->addRow("Location:", where);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(types);
    layout->addLayout(form);
    layout->addWidget(addToProject);
    layout->addWidget(buttons);
}

void CNewFileDlg::SetLocation(const QString& folder) {
    location->setText(folder);
    // The title shows the target folder in place of "Save".
    setWindowTitle(folder);
    ok->setEnabled(!name->text().isEmpty() && !folder.isEmpty());
}

std::string CNewFileDlg::BaseName(std::string name, const std::string& extension) {
    if (extension.empty()) return name;
    // Strips the extension as often as it ends the name: "main.c.c" with ".c" gives "main", which
    // accept turns back into "main.c". The match is case-sensitive, so "MAIN.C" keeps its ".C".
    while (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize(name.size() - extension.size());
    return name;
}

void CNewFileDlg::accept() {
    std::string folder = location->text().toStdString();
    if (folder.empty() || name->text().isEmpty()) return;
    // Adds the separator only when it is missing, so "/src" and "/src/" give the same path.
    if (folder.empty() || folder.back() != '/') folder += '/';
    m_bAddToProject = addToProject->isChecked();
    const int row = types->currentRow();
    // With no row selected, the extension is empty and the name is used exactly as typed.
    const std::string extension = row >= 0 && row < 4 ? kNewFileTypes[row].second : "";
    const std::string path = folder + BaseName(name->text().toStdString(), extension) + extension;
    // Saving the new document there would replace the file without a word.
    if (fileExists(path) &&
        uiServices().messageBox(this, qs(path + " already exists.\nDo you want to replace it?"), "Save",
                                MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // The path is stored only once the user has agreed or no file exists; any answer other than
    // Yes keeps the dialog open.
    m_strPath = path;
    QDialog::accept();
}

}  // namespace quenlor::ide
