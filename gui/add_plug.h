#pragma once
// Installs a plug-in file: the user picks the file and names a category, and
// the file is copied into Plugins/<category> under the per-user data folder,
// never over a file that is already there.
#include <QDialog>
#include <QString>

#include "gui/gui_export.h"

class QLineEdit;

// Path functions. A path splits at '/' and, for paths written on Windows, at
// '\\'.
class GUI_EXPORT CPublicFunc {
public:
    virtual ~CPublicFunc();

    // The running program's folder; empty when it cannot be read.
    static QString GetPath();
    // The text before the last separator, or the whole text without one.
    static QString ExtractFilePath(const QString& path);
    // The last name: the text after the last separator, the whole text
    // without one, the name before the separator(s) that end the path.
    static QString ExtractFileName(const QString& path);
};

class GUI_EXPORT CAddPlug : public QDialog, public CPublicFunc {
    Q_OBJECT
public:
    explicit CAddPlug(QWidget* parent = nullptr);
    ~CAddPlug() override;

    QString GetPlugFile() const { return m_strPlugFile; }
    // Folder the plug-ins of `category` go to: <data>/Plugins/<category>.
    static QString PluginFolder(const QString& category);

    // Takes the values from the edits (true) or puts them there (false).
    void UpdateData(bool saveAndValidate = true);

    QString m_strPath;
    QString m_strCategory = QStringLiteral("generic");
    QString m_strPlugFile;  // the installed file; empty until a copy succeeds

protected:
    virtual void OnBrowse();
    virtual void OnOK();

private:
    QLineEdit* m_pCategoryEdit = nullptr;
    QLineEdit* m_pPathEdit = nullptr;
};
