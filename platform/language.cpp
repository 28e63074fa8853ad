/*
 * Holds the UI language per thread over a process-wide default, looks up bilingual texts by id,
 * and fills "%s" slots in order.
 */
#include "language.h"

#include <atomic>

#include "own_texts.h"

namespace quenlor {

namespace {
std::atomic<int> g_defaultLanguage{kLangEnglish};
// A thread that never set a language, or set 0, follows the process default at every call.
thread_local int t_language = 0;  // 0: not set on this thread
}  // namespace

int threadUiLanguage() { return t_language != 0 ? t_language : g_defaultLanguage.load(); }

void setThreadUiLanguage(int langId) { t_language = langId; }

void setProcessDefaultUiLanguage(int langId) { g_defaultLanguage.store(langId); }

TextTable::TextTable(std::initializer_list<TextPair> entries) : pairs_(entries) {
    // emplace keeps the first pair of a repeated id for lookups, while pairs_ keeps every one.
    for (const auto& e : entries) entries_.emplace(e.id, e);
}

std::string TextTable::text(int id, int langId) const {
    const auto it = entries_.find(id);
    if (it == entries_.end()) {
        const TextTable& own = ownTexts();
        // The this != &own check stops the own-texts table from asking itself again for an id it
        // lacks.
        return id >= kOwnTextFirst && this != &own ? own.text(id, langId) : std::string();
    }
    return isChinese(langId) ? it->second.chinese : it->second.english;
}

std::string fillText(std::string text, std::initializer_list<std::string_view> args) {
    size_t from = 0;
    for (std::string_view arg : args) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, arg);
        // Searching on after the inserted text leaves a "%s" inside an argument alone: "a%sb%s"
        // with "%s", "x" gives "a%sbx".
        from = at + arg.size();
    }
    return text;
}

}  // namespace quenlor
