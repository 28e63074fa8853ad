#pragma once
// Stand-in source document until the editor's factory is registered: a plain
// text edit that loads and saves the file, without colouring or line marks.
#include <QPlainTextEdit>

#include "ide/shell/document_view.h"

namespace quenlor::ide {

class PlaceholderTextDocument : public QPlainTextEdit, public DocumentView {
    Q_OBJECT
public:
    explicit PlaceholderTextDocument(QWidget* parent = nullptr);
    bool Load(const QString& path);

    QString DocumentPath() const override { return path_; }
    bool IsDocumentModified() const override;
    bool SaveDocument() override;
    bool SaveDocumentAs() override;
    void GoToLineAndMark(int line, unsigned flag) override;
    void ClearLineFlag(unsigned flag) override;

    unsigned markedFlag() const { return markedFlag_; }
    int markedLine() const { return markedLine_; }

private:
    bool WriteTo(const QString& path);

    QString path_;
    unsigned markedFlag_ = 0;
    int markedLine_ = -1;
};

class PlaceholderDocumentFactory final : public DocumentFactory {
public:
    QWidget* CreateDocument(const QString& path, QWidget* parent) override;
};

}  // namespace quenlor::ide
