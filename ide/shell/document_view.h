#pragma once
// What the main frame needs of a source document window, and the factory that
// makes them (the editor's, EditorDocumentFactory, unless a test sets another).
#include <QString>

class QWidget;

namespace quenlor::ide {

class DocumentView {
public:
    virtual ~DocumentView() = default;

    // Empty for a document that was never saved.
    virtual QString DocumentPath() const = 0;
    virtual bool IsDocumentModified() const = 0;
    // Writes the document to its path, or asks for a path when it has none;
    // false when the user cancelled or the write failed.
    virtual bool SaveDocument() = 0;
    // Asks for a new path and writes the document there.
    virtual bool SaveDocumentAs() = 0;
    // Moves the caret to the 0-based line and sets `flag` on that line only.
    virtual void GoToLineAndMark(int line, unsigned flag) = 0;
    // Clears `flag` on every line and repaints.
    virtual void ClearLineFlag(unsigned flag) = 0;
};

class DocumentFactory {
public:
    virtual ~DocumentFactory() = default;
    // The content of a new document window for `path` (empty: an untitled
    // document); it must also derive from DocumentView. Null when the file
    // cannot be opened.
    virtual QWidget* CreateDocument(const QString& path, QWidget* parent) = 0;
};

// The DocumentView of a document window's content, or null.
DocumentView* documentViewOf(QWidget* content);

}  // namespace quenlor::ide
