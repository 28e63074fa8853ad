#pragma once
// The About box: program name, version and icon.
#include <QDialog>

class QLabel;

namespace quenlor {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QString m_strName;
    QString m_strVersion;
    int m_langId = 2052;
    QString m_iconPath;  // the program icon file; empty shows no icon

    // Fills the texts and icon from the members; called before showing.
    void OnInitDialog();

private:
    QLabel* nameLine_;
    QLabel* icon_;
};

}  // namespace quenlor
