#pragma once
// Sets the calling thread's UI language for one scope.
#include "platform/language.h"

namespace quenlor {

class ScopedUiLanguage {
public:
    explicit ScopedUiLanguage(int langId) : old_(threadUiLanguage()) { setThreadUiLanguage(langId); }
    ~ScopedUiLanguage() { setThreadUiLanguage(old_); }
    ScopedUiLanguage(const ScopedUiLanguage&) = delete;
    ScopedUiLanguage& operator=(const ScopedUiLanguage&) = delete;

private:
    int old_;
};

}  // namespace quenlor
