#pragma once
// A hex-edit control: rows of an address, the bytes as hexadecimal pairs and
// their printable characters. It owns a copy of the bytes; typing a
// hexadecimal digit overwrites the nibble under the caret. The length never
// changes by editing.
#include <QAbstractScrollArea>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenlor {

class CHexEditCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CHexEditCtrl(QWidget* parent = nullptr);

    // Bytes per row (default 8); the layout follows at once.
    void SetBytesPerRow(int count);
    int BytesPerRow() const { return bytesPerRow_; }

    // Replaces the data with `length` zero bytes and gives the buffer to copy
    // the new bytes into.
    uint8_t* AllocateData(size_t length);
    void SetData(std::vector<uint8_t> data);
    const std::vector<uint8_t>& Data() const { return data_; }
    size_t Length() const { return data_.size(); }
    void Repaint();

    // Caret: the byte and whether it stands on the low nibble.
    size_t CaretOffset() const { return caret_; }
    bool CaretOnLowNibble() const { return lowNibble_; }
    void SetCaret(size_t offset, bool lowNibble = false);
    int RowCount() const;

signals:
    void dataEdited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int charWidth() const;
    int lineHeight() const;
    int visibleRows() const;
    int hexColumnX(int column) const;
    int asciiX() const;
    void updateScrollRange();
    void ensureCaretVisible();
    void moveCaret(long long bytes, bool keepNibble);

    std::vector<uint8_t> data_;
    int bytesPerRow_ = 8;
    size_t caret_ = 0;
    bool lowNibble_ = false;
};

}  // namespace quenlor
