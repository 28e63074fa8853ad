/*
 * A plain-text editor widget that serves the document interface, made by its factory for a path or
 * for an untitled document. Loading and saving go through the file helpers. The path is recorded
 * only after a read or a write succeeds, and the modified flag is cleared at the same time. Saving
 * with no path asks for one first. One marked line and its flag bits are remembered, so a later
 * flag clear can drop the mark.
 */
#include "ide/shell/placeholder_document.h"

#include <QTextBlock>

#include "platform/file_io.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

// Null for any content widget that does not implement DocumentView.
DocumentView* documentViewOf(QWidget* content) { return dynamic_cast<DocumentView*>(content); }

PlaceholderTextDocument::PlaceholderTextDocument(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("PlaceholderTextDocument");
}

bool PlaceholderTextDocument::Load(const QString& path) {
    const auto bytes = readFile(path.toStdString());
    if (!bytes) return false;
    setPlainText(QString::fromStdString(*bytes));
    document()->setModified(false);
    path_ = path;
    return true;
}

bool PlaceholderTextDocument::IsDocumentModified() const { return document()->isModified(); }

bool PlaceholderTextDocument::SaveDocument() { return path_.isEmpty() ? SaveDocumentAs() : WriteTo(path_); }

bool PlaceholderTextDocument::SaveDocumentAs() {
    const auto chosen = uiServices().saveFileName(this, "Save As", path_, "All Files (*)");
    // A cancelled or empty choice returns false without writing anything.
    return chosen && !chosen->isEmpty() && WriteTo(*chosen);
}

bool PlaceholderTextDocument::WriteTo(const QString& path) {
    std::string error;
    if (!writeFileAtomically(path.toStdString(), toPlainText().toStdString(), &error)) {
        uiServices().messageBox(this, QString("Cannot save %1: %2").arg(path, QString::fromStdString(error)),
                                "TZ-IDE", MB_OK | MB_ICONERROR);
        return false;
    }
    path_ = path;
    document()->setModified(false);
    return true;
}

void PlaceholderTextDocument::GoToLineAndMark(int line, unsigned flag) {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    markedLine_ = line;
    markedFlag_ = flag;
}

// Clears only the given bits; once none remain the line is forgotten. Example: flags 0b11 cleared
// with 0b01 leave 0b10 and keep the line, and a second clear with 0b10 sets the line back to -1.
void PlaceholderTextDocument::ClearLineFlag(unsigned flag) {
    if (markedFlag_ & flag) markedFlag_ &= ~flag;
    if (!markedFlag_) markedLine_ = -1;
}

QWidget* PlaceholderDocumentFactory::CreateDocument(const QString& path, QWidget* parent) {
    auto* doc = new PlaceholderTextDocument(parent);
    // An empty path gives an untitled empty document; a load that fails gives null and the widget
    // is deleted.
    if (!path.isEmpty() && !doc->Load(path)) {
        delete doc;
        return nullptr;
    }
    return doc;
}

}  // namespace quenlor::ide
