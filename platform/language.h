#pragma once
// The bilingual texts of the programs. A LANGID of 2052 means Chinese, any
// other value English. Text tables map ids to both texts; the thread's UI
// language (set per thread, as the Windows call does) chooses between them.
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quenlor {

inline constexpr int kLangChinese = 2052;
inline constexpr int kLangEnglish = 1033;

inline bool isChinese(int langId) { return langId == kLangChinese; }

// Picks the text of an inline pair.
inline const char* pickText(int langId, const char* chinese, const char* english) {
    return isChinese(langId) ? chinese : english;
}

// The calling thread's UI language. New threads start with the process
// default, which start-up sets once.
int threadUiLanguage();
void setThreadUiLanguage(int langId);
void setProcessDefaultUiLanguage(int langId);

struct TextPair {
    int id;
    const char* english;
    const char* chinese;
};

// Ids from here on name the texts this project adds (platform/own_texts.h);
// every table finds them there, so a table of the design's texts never
// holds one of them.
inline constexpr int kOwnTextFirst = 60000;

class TextTable {
public:
    TextTable(std::initializer_list<TextPair> entries);
    // Text in the given language; empty when the id is unknown.
    std::string text(int id, int langId) const;
    // Text in the calling thread's UI language.
    std::string text(int id) const { return text(id, threadUiLanguage()); }
    bool contains(int id) const { return entries_.count(id) != 0; }
    // Every entry as given, repeats included.
    const std::vector<TextPair>& pairs() const { return pairs_; }

private:
    std::vector<TextPair> pairs_;
    std::unordered_map<int, TextPair> entries_;
};

// `text` with each "%s" in turn replaced by the next of `args`, taken as
// plain text, never as a format.
std::string fillText(std::string text, std::initializer_list<std::string_view> args);

}  // namespace quenlor
