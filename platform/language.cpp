#include "language.h"

#include <atomic>

namespace quenlor {

namespace {
std::atomic<int> g_defaultLanguage{kLangEnglish};
thread_local int t_language = 0;  // 0: not set on this thread
}  // namespace

int threadUiLanguage() { return t_language != 0 ? t_language : g_defaultLanguage.load(); }

void setThreadUiLanguage(int langId) { t_language = langId; }

void setProcessDefaultUiLanguage(int langId) { g_defaultLanguage.store(langId); }

TextTable::TextTable(std::initializer_list<TextPair> entries) {
    for (const auto& e : entries) entries_.emplace(e.id, e);
}

std::string TextTable::text(int id, int langId) const {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return {};
    return isChinese(langId) ? it->second.chinese : it->second.english;
}

}  // namespace quenlor
