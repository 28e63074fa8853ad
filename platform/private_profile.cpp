#include "private_profile.h"

#include <functional>
#include <mutex>

#include "ini_document.h"

namespace quenlor::profile {

namespace {

// Read-modify-write of one file at a time inside the process.
std::mutex g_writeMutex;

// What a change did to the document.
enum class Change { None, Done, Refused };

bool modify(const std::string& path, const std::function<Change(IniDocument&)>& change) {
    std::lock_guard lock(g_writeMutex);
    // A file that is there but cannot be read is left alone.
    auto doc = IniDocument::loadForUpdate(path);
    if (!doc) return false;
    switch (change(*doc)) {
    case Change::None:
        return true;  // nothing to change is not a failure
    case Change::Refused:
        return false;
    case Change::Done:
        break;
    }
    return doc->save(path);
}

Change doneIf(bool changed) { return changed ? Change::Done : Change::None; }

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
    return modify(path, [&](IniDocument& d) { return d.setValue(section, key, value) ? Change::Done : Change::Refused; });
}

bool deleteKey(const std::string& path, std::string_view section, std::string_view key) {
    return modify(path, [&](IniDocument& d) { return doneIf(d.removeKey(section, key)); });
}

bool deleteSection(const std::string& path, std::string_view section) {
    return modify(path, [&](IniDocument& d) { return doneIf(d.removeSection(section)); });
}

bool clearSection(const std::string& path, std::string_view section) {
    return modify(path, [&](IniDocument& d) { return d.clearSection(section) ? Change::Done : Change::Refused; });
}

}  // namespace quenlor::profile
