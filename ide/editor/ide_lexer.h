#pragma once
// Editor lexer over the IDE's own line parser. Style numbers are the colour
// indices; each line's parser cookie is kept as the editor's line state.
#include <Qsci/qscilexercustom.h>
#include <functional>
#include <string>
#include <vector>

#include "ide/editor/syntax_parser.h"

namespace quenlor::ide {

class IdeLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit IdeLexer(QObject* parent = nullptr);

    // Asked at every styling run, so a document that becomes a C source
    // (saved under a new name) is coloured as one from then on.
    void setSettingsSource(std::function<ParserSettings()> source) { settingsSource_ = std::move(source); }
    void setSystemColors(const SystemColors& colors);
    const SystemColors& systemColors() const { return colors_; }

    const char* language() const override { return "TZ-IDE"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    bool defaultEolFill(int style) const override;
    void styleText(int start, int end) override;
    // Lines styled since the lexer was made: what an edit costs to colour.
    long linesStyled() const { return linesStyled_; }

private:
    std::function<ParserSettings()> settingsSource_;
    SystemColors colors_;
    std::vector<ColorBlock> blocks_;
    std::vector<uint8_t> lineStyles_;
    std::string styles_;
    std::string text_;
    long linesStyled_ = 0;
};

}  // namespace quenlor::ide
