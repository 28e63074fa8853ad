/*
 * A dialog that installs a plug-in file: the user types or browses to a file and names a category.
 * Accepting copies the file to a new file in Plugins/<category> under the per-user data folder.
 * UpdateData moves values between the members and the two edits; handlers call it with true before
 * reading the members and with false after changing them. OnOK checks the names, creates the
 * folder, refuses a target that is already present, then reads the source and writes the copy.
 * Only after that does it record the target and accept. The CPublicFunc helpers split paths at
 * either '/' or '\\'.
 */
#include "gui/add_plug.h"

#include <algorithm>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/ui_services.h"

namespace {

// The file dialog's filter, passed on each browse.
const QString kFilter = QStringLiteral("Plug-In Files(*.dll *.api *.so)");

qsizetype lastSeparator(const QString& path) {
    // Either separator counts, whichever comes later. This gives -1 when there is none; for
    // "a/b\\c" it gives 3.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// Converts between QString and the file system's local 8-bit encoding, so the platform file calls
// get the same bytes Qt would use.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString fromLocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

CPublicFunc::~CPublicFunc() = default;

QString CPublicFunc::GetPath() { return fromLocalPath(quenlor::executableDir()); }

QString CPublicFunc::ExtractFilePath(const QString& path) {
    const qsizetype sep = lastSeparator(path);
    // A path that ends in a separator returns the text before that separator, so "/a/b/" gives
    // "/a/b".
    return sep < 0 ? path : path.left(sep);
}

QString CPublicFunc::ExtractFileName(const QString& path) {
    QString trimmed = path;
    while (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))) trimmed.chop(1);
    return trimmed.mid(lastSeparator(trimmed) + 1);
}

CAddPlug::CAddPlug(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("134"));
    setWindowTitle(QStringLiteral("Add Plugins..."));
    setFont(QFont(QStringLiteral("Arial"), 8));

    auto* group = new QGroupBox(QStringLiteral("Plug-In"), this);
    auto* grid = new QGridLayout(group);
    m_pCategoryEdit = new QLineEdit(group);
    m_pCategoryEdit->setObjectName(QStringLiteral("1000"));
    m_pPathEdit = new QLineEdit(group);
    m_pPathEdit->setObjectName(QStringLiteral("1001"));
    auto* browse = new QPushButton(QStringLiteral("..."), group);
    browse->setObjectName(QStringLiteral("1002"));
    // Without this, giving the browse button focus would make it the button Enter presses; OK
    // stays the default.
    browse->setAutoDefault(false);
    // The button is as wide as its "..." text plus 16 pixels.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(browse->text()) + 16);
    grid->addWidget(new QLabel(QStringLiteral("Category :"), group), 0, 0);
    // The category edit spans two columns, so it lines up with the path edit and browse button
    // below it.
    grid->addWidget(m_pCategoryEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Path :"), group), 1, 0);
    grid->addWidget(m_pPathEdit, 1, 1);
    grid->addWidget(browse, 1, 2);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // The lambdas call the virtual handlers, so a subclass's override of OnBrowse or OnOK runs.
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the edits from the members, which puts the default category "generic" in the category
    // edit.
    UpdateData(false);
}

CAddPlug::~CAddPlug() = default;

QString CAddPlug::PluginFolder(const QString& category) {
    const std::string data = quenlor::userDataDir();
    // With no per-user data folder the result is empty, which OnOK reports as a folder that cannot
    // be created.
    if (data.empty()) return {};
    return fromLocalPath(quenlor::joinPath(quenlor::joinPath(data, "Plugins"), localPath(category)));
}

void CAddPlug::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_strPath = m_pPathEdit->text();
        m_strCategory = m_pCategoryEdit->text();
    } else {
        m_pPathEdit->setText(m_strPath);
        m_pCategoryEdit->setText(m_strCategory);
    }
}

void CAddPlug::OnBrowse() {
    // Reads the edits first, so the dialog starts at the typed path and the typed category
    // survives the UpdateData(false) that follows.
    UpdateData(true);
    // When no file is chosen, the edits keep what was typed.
    if (auto chosen = quenlor::uiServices().openFileName(this, QString(), m_strPath, kFilter)) {
        m_strPath = *chosen;
        UpdateData(false);
    }
}

void CAddPlug::OnOK() {
    using namespace quenlor;
    UpdateData(true);
    const auto refuse = [this](const QString& text, const QString& caption, const QString& about = {}) {
        // The extra text, when given, goes on its own line below the message.
        uiServices().messageBox(this, about.isEmpty() ? text : text + QLatin1Char('\n') + about, caption,
                                MB_OK | MB_ICONINFORMATION);
    };
    const QString error = QStringLiteral("Error");

    // The category and the file's name each become one folder entry below
    // the plug-in folder, never a way out of it.
    const QString category = m_strCategory.trimmed();
    const QString name = ExtractFileName(m_strPath);
    // Both the category and the file's name must be plain names. The category is trimmed first;
    // the name is not.
    if (m_strPath.trimmed().isEmpty() || !isPlainFileName(localPath(category)) ||
        !isPlainFileName(localPath(name))) {
        refuse(QStringLiteral("Plug-In registration failed!"), error);
        return;
    }

    const QString folder = PluginFolder(category);
    // 0700 makes any folder it creates readable and writable by the owner only.
    if (folder.isEmpty() || !makeDirectories(localPath(folder), 0700)) {
        refuse(QStringLiteral("Plug-In folder cannot be created!"), error, folder);
        return;
    }
    const QString target = folder + QLatin1Char('/') + name;
    const auto registered = [&] { refuse(QStringLiteral("Plug-In already registered!"), QStringLiteral("Message")); };
    // QFileInfo::exists follows links and is false for a dangling one, so a link at the target is
    // checked separately.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        registered();
        return;
    }

    const std::string source = localPath(m_strPath);
    std::optional<std::string> bytes;
    // A missing source leaves bytes empty, which gives the same "cannot be read" message as a
    // failed read.
    if (fileExists(source)) bytes = readFile(source);
    if (!bytes) {
        refuse(QStringLiteral("Plug-In file cannot be read!"), error, m_strPath);
        return;
    }
    bool exists = false;
    // When the write fails because the target is now present, the user sees the same "already
    // registered" message as the earlier check.
    if (!writeNewFileAtomically(localPath(target), *bytes, nullptr, &exists)) {
        if (exists)
            registered();
        else
            refuse(QStringLiteral("Plug-In cannot be copied!"), error, folder);
        return;
    }
    // Set only here, just before accept, so GetPlugFile stays empty for a cancelled or refused
    // dialog.
    m_strPlugFile = target;
    accept();
}
