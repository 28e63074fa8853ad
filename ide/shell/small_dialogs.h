#pragma once
// The IDE's small modal dialogs: find in files, go to a line or an address,
// reload a file changed outside, editor font and background, new file.
#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QsciScintilla;

namespace quenlor {
class ProfileStore;
}

namespace quenlor::ide {

class CFindInFilesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kSection = "SourceEdit\\FindInFiles";
    static constexpr int kHistoryRead = 16;

    // `selection`: the active editor's selected text, when an editor is active.
    CFindInFilesDlg(ProfileStore& profile, std::optional<QString> selection, const QString& projectFolder,
                    QWidget* parent = nullptr);

    QString findText() const { return m_strFind; }
    QString folder() const { return m_strFolder; }
    int mode() const;  // FindMode
    int fileType() const;
    bool recurse() const;

    void accept() override;

    QComboBox* findCombo;      // 1003
    QComboBox* folderCombo;    // 1004
    QPushButton* browse;       // 1013
    QCheckBox* matchCase;      // 1014
    QCheckBox* wholeWord;      // 1015
    QComboBox* fileTypes;      // 1002
    QCheckBox* subfolders;     // 1016

private:
    void SaveHistory(QComboBox* combo, const char* countKey, const char* itemKey);
    ProfileStore& profile_;
    QString m_strFind;
    QString m_strFolder;
};

// What the Goto dialog moves: an editor view by line, or the disassembly
// window by address.
class GotoOwner {
public:
    virtual ~GotoOwner() = default;
    virtual bool addressMode() const = 0;
    // Line mode: the document's line count and a move to a 0-based line.
    virtual int lineCount() const { return 0; }
    virtual void goToLine(int) {}
    // Address mode: the device's ROM size, the window's line count and the move.
    virtual uint32_t romSize() const { return 0; }
    virtual int addressLineCount() const { return 0; }
    virtual void showAddress(uint32_t) {}
};

// An editor view as the owner: caret to column 0 of the line, in view.
class EditorGotoOwner : public GotoOwner {
public:
    explicit EditorGotoOwner(QsciScintilla& view) : view_(view) {}
    bool addressMode() const override { return false; }
    int lineCount() const override;
    void goToLine(int line) override;

private:
    QsciScintilla& view_;
};

class CGotoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGotoDlg(GotoOwner& owner, QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* edit;     // 1047
    QLabel* label;
    QLabel* range;       // 1046

private:
    GotoOwner& owner_;
};

class CFileReloadDlg : public QDialog {
    Q_OBJECT
public:
    enum Answer { kYes = 1126, kAll = 1129, kCancel = 2 };
    explicit CFileReloadDlg(const std::string& path, QWidget* parent = nullptr);
    QLabel* text;  // 1128
};

class CFontColorDlg : public QDialog {
    Q_OBJECT
public:
    struct Colour {
        uint32_t value;
        const char* name;
    };
    static const Colour kColours[];
    static const char* const kFonts[];

    CFontColorDlg(ProfileStore& profile, uint32_t background, QWidget* parent = nullptr);
    void accept() override;

    QComboBox* font;    // 1041
    QComboBox* colour;  // 1042

private:
    ProfileStore& profile_;
    uint32_t background_;
};

class CNewFileDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kSection = "CNewFileDlg";
    static constexpr const char* kKey = "SHBrowseForFolder";

    CNewFileDlg(ProfileStore& profile, const std::string& projectFolder, QWidget* parent = nullptr);
    void accept() override;

    std::string GetPathName() const { return m_strPath; }
    bool GetAddToProject() const { return m_bAddToProject; }
    // The name with the type's extension taken off its end, as often as it is there.
    static std::string BaseName(std::string name, const std::string& extension);

    QListWidget* types;      // 1008
    QLineEdit* name;         // 1036
    QLineEdit* location;     // 1037
    QPushButton* browse;     // 1038
    QCheckBox* addToProject; // 1035
    QPushButton* ok;

private:
    void SetLocation(const QString& folder);
    ProfileStore& profile_;
    std::string m_strPath;
    bool m_bAddToProject = false;
};

}  // namespace quenlor::ide
