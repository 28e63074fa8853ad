#include "private_profile.h"

#include <functional>
#include <mutex>

#include "ini_document.h"

namespace quenlor::profile {

namespace {

// Read-modify-write of one file at a time inside the process.
std::mutex g_writeMutex;

IniDocument loadOrEmpty(const std::string& path) {
    auto doc = IniDocument::load(path);
    return doc ? std::move(*doc) : IniDocument();
}

bool modify(const std::string& path, const std::function<bool(IniDocument&)>& change) {
    std::lock_guard lock(g_writeMutex);
    IniDocument doc = loadOrEmpty(path);
    if (!change(doc)) return true;  // nothing to change is not a failure
    return doc.save(path);
}

}  // namespace

uint32_t readInt(const std::string& path, std::string_view section, std::string_view key, uint32_t defaultValue) {
    auto doc = IniDocument::load(path);
    return doc ? doc->integer(section, key, defaultValue) : defaultValue;
}

std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    auto doc = IniDocument::load(path);
    return doc ? doc->string(section, key, defaultValue) : std::string(defaultValue);
}

std::vector<std::string> sectionNames(const std::string& path) {
    auto doc = IniDocument::load(path);
    return doc ? doc->sectionNames() : std::vector<std::string>{};
}

std::vector<std::string> keyNames(const std::string& path, std::string_view section) {
    auto doc = IniDocument::load(path);
    return doc ? doc->keyNames(section) : std::vector<std::string>{};
}

bool writeString(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
    return modify(path, [&](IniDocument& d) {
        d.setValue(section, key, value);
        return true;
    });
}

bool deleteKey(const std::string& path, std::string_view section, std::string_view key) {
    return modify(path, [&](IniDocument& d) { return d.removeKey(section, key); });
}

bool deleteSection(const std::string& path, std::string_view section) {
    return modify(path, [&](IniDocument& d) { return d.removeSection(section); });
}

bool clearSection(const std::string& path, std::string_view section) {
    return modify(path, [&](IniDocument& d) {
        d.clearSection(section);
        return true;
    });
}

}  // namespace quenlor::profile
