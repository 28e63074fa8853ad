/*
 * Reads and writes INI settings for CIniFile. Each read goes to m_deciphered when it is set,
 * returns the default or an empty list when no path is set, and otherwise asks the profile
 * functions for the file at the path. Writes, deletes and clears go only to a file named by a
 * path. Section and key name lists have empty names dropped.
 */
#include "programmer/core/ini_file.h"

#include <algorithm>

#include "platform/private_profile.h"

namespace quenlor {

namespace {
// Names are given whole and in order; empty ones are skipped.
std::vector<std::string> withoutEmpty(std::vector<std::string> names) {
    // The erase-remove idiom keeps the remaining names in their order, e.g. {"a", "", "b"} becomes
    // {"a", "b"}.
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    return names;
}
}  // namespace

CIniFile::CIniFile(const std::string& path) { SetFileName(path); }

// A file read through m_deciphered refuses every change, so WriteString on it returns false and
// the disk is not touched.
bool CIniFile::writable() const { return !m_deciphered && !m_path.empty(); }

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    if (m_deciphered) return m_deciphered->string(section, key, defaultValue);
    if (m_path.empty()) return defaultValue;
    return profile::readString(m_path, section, key, defaultValue);
}

bool CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& text) {
    // The && short-circuits, so the profile is not called for a file that is not writable.
    return writable() && profile::writeString(m_path, section, key, text);
}

bool CIniFile::DeleteKey(const std::string& section, const std::string& key) {
    return writable() && profile::deleteKey(m_path, section, key);
}

bool CIniFile::DeleteSection(const std::string& section) {
    return writable() && profile::deleteSection(m_path, section);
}

void CIniFile::ClearSection(const std::string& section) {
    // ClearSection returns nothing, so a refused clear goes unreported.
    if (writable()) profile::clearSection(m_path, section);
}

std::vector<std::string> CIniFile::ReadSectionNameList() const {
    if (m_deciphered) return withoutEmpty(m_deciphered->sectionNames());
    if (m_path.empty()) return {};
    return withoutEmpty(profile::sectionNames(m_path));
}

std::vector<std::string> CIniFile::ReadKeyNameList(const std::string& section) const {
    if (m_deciphered) return withoutEmpty(m_deciphered->keyNames(section));
    if (m_path.empty()) return {};
    return withoutEmpty(profile::keyNames(m_path, section));
}

std::vector<std::string>& CIniFile::ReadKeyNameList(std::vector<std::string>& out, const std::string& section) const {
    // Replaces whatever `out` held and returns it, so the call can be chained.
    out = ReadKeyNameList(section);
    return out;
}

// Every write already reached the file.
bool CIniFile::Flush() { return true; }

}  // namespace quenlor
