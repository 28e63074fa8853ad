/*
 * Supplies the shared half of CCustomIniFile: typed reads and writes built on the subclass's
 * GetString and WriteString, and the ways of pointing the object at a file. SetFileName targets a
 * plain path and creates it when missing. OpenFile given a ".dev" name deciphers the sibling
 * ".dll" into a scoped temporary copy and loads it into m_deciphered; OpenInPlace loads a plain
 * file into the same member. While m_deciphered holds a document, GetInt reads from it instead of
 * the path and EraseFile does nothing. Numbers and dates are parsed from their leading digits, and
 * bad dates fall back to the caller's default.
 */
#include "programmer/core/custom_ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/private_profile.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"
#include "standins/encryption/device_cipher.h"

namespace quenlor {

namespace {

// The name callers open; the ciphered text sits on disk under the same name with kSealedExtension.
constexpr const char* kEncipheredExtension = ".dev";
constexpr const char* kSealedExtension = ".dll";

// Only a leading '/' counts as absolute; any other path, "./x" included, is joined to the
// program's folder.
std::string makeAbsolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return joinPath(GetModuleDir(), path);
}

// A directory counts as unreadable, so a folder with an INI-like name is never treated as a file.
bool canRead(const std::string& path) { return ::access(path.c_str(), R_OK) == 0 && !isDirectory(path); }

// Signed decimal as the C run-time reads it: blanks, a sign, digits up to the
// first other character; out-of-range values are clamped.
long long decimalPrefix(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at INT_MAX + 1 keeps a long digit run from overflowing and leaves "-2147483648"
        // exactly INT_MIN after negation; toInt then turns a positive cap into INT_MAX.
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    return negative ? -value : value;
}

int toInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

std::string formatTime(std::time_t t, const char* format) {
    std::tm tm{};
    // A failed conversion gives an empty text, which the readers below treat as a missing value.
    if (!localtime_r(&t, &tm)) return {};
    // The longest format used here yields 19 characters; strftime returns 0 when the buffer is too
    // small, again giving an empty text.
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::optional<std::time_t> makeLocalTime(long long year, long long month, long long day, long long hour,
                                         long long minute, long long second) {
    // Out-of-range parts are rejected before mktime could normalise them, so month 13 gives the
    // default rather than rolling into the next year.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month - 1);
    tm.tm_mday = static_cast<int>(day);
    tm.tm_hour = static_cast<int>(hour);
    tm.tm_min = static_cast<int>(minute);
    tm.tm_sec = static_cast<int>(second);
    // -1 lets mktime decide whether daylight saving applies at that moment.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

}  // namespace

std::string GetModuleDir() { return executableDir(); }

void CCustomIniFile::EraseFile() {
    if (m_deciphered || m_path.empty()) return;
    // The file is unlinked only when readable; SetFileName then recreates the missing file empty.
    if (canRead(m_path)) ::unlink(m_path.c_str());
    SetFileName(m_path);
}

int CCustomIniFile::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
    // The profile readers take an unsigned default; the cast back to int turns a default of -1,
    // passed as 0xFFFFFFFF, back into -1.
    const auto def = static_cast<uint32_t>(defaultValue);
    if (m_deciphered) return static_cast<int>(m_deciphered->integer(section, key, def));
    // No file chosen yet: the default, without touching the disk.
    if (m_path.empty()) return defaultValue;
    return static_cast<int>(profile::readInt(m_path, section, key, def));
}

void CCustomIniFile::WriteInt(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

int CCustomIniFile::GetIntText(const std::string& section, const std::string& key, int defaultValue) const {
    const std::string text = GetString(section, key, "");
    if (text.empty()) return defaultValue;
    // "12abc" gives 12, "abc" gives 0, and an overlong "99999999999" gives INT_MAX.
    return toInt(decimalPrefix(text));
}

void CCustomIniFile::WriteIntText(const std::string& section, const std::string& key, int value) {
    WriteInt(section, key, value);
}

int CCustomIniFile::GetBool(const std::string& section, const std::string& key, bool defaultValue) const {
    // The stored integer comes back unchanged, so 5 stays 5; GetFlag instead folds it to true or
    // false.
    return GetInt(section, key, defaultValue ? 1 : 0);
}

void CCustomIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteInt(section, key, value ? 1 : 0);
}

bool CCustomIniFile::GetFlag(const std::string& section, const std::string& key, bool defaultValue) const {
    return GetInt(section, key, defaultValue ? 1 : 0) != 0;
}

void CCustomIniFile::WriteFlag(const std::string& section, const std::string& key, bool value) {
    WriteBool(section, key, value);
}

float CCustomIniFile::GetFloat(const std::string& section, const std::string& key, float defaultValue) const {
    return static_cast<float>(GetDouble(section, key, defaultValue));
}

void CCustomIniFile::WriteFloat(const std::string& section, const std::string& key, float value) {
    WriteDouble(section, key, static_cast<double>(value));
}

double CCustomIniFile::GetDouble(const std::string& section, const std::string& key, double defaultValue) const {
    const std::string text = GetString(section, key, "");
    if (text.empty()) return defaultValue;
    std::string_view v = trimView(text);
    // from_chars rejects a leading '+', so it is dropped first; "+1.5x" reads as 1.5 because
    // trailing text is ignored, while "abc" gives 0.0, not the default.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    (void)ptr;
    return ec == std::errc() ? value : 0.0;
}

void CCustomIniFile::WriteDouble(const std::string& section, const std::string& key, double value) {
    // "%f" without the process locale's decimal comma.
    char buf[400];
    // Fixed notation with six decimals, independent of locale: 2.5 is written "2.500000"; 400
    // bytes holds the widest fixed double.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    WriteString(section, key, ec == std::errc() ? std::string(buf, ptr) : std::string("0.000000"));
}

std::time_t CCustomIniFile::GetDateTime(const std::string& section, const std::string& key,
                                        std::time_t defaultValue) const {
    const std::string text = trim(GetString(section, key, ""));
    if (text.empty()) return defaultValue;
    const size_t dash1 = text.find('-');
    if (dash1 == std::string::npos) return defaultValue;
    // Both dashes must be present; without them the text is not a date and the default is
    // returned.
    const size_t dash2 = text.find('-', dash1 + 1);
    if (dash2 == std::string::npos) return defaultValue;
    // A date written without a time of day (WriteDate) reads as midnight.
    const size_t space = text.find(' ', dash2 + 1);
    const std::string_view all(text);
    const auto year = decimalPrefix(all.substr(0, dash1));
    const auto month = decimalPrefix(all.substr(dash1 + 1, dash2 - dash1 - 1));
    const auto day = decimalPrefix(all.substr(dash2 + 1, space == std::string::npos ? std::string::npos : space - dash2 - 1));
    long long hour = 0, minute = 0, second = 0;
    if (space != std::string::npos) {
        const size_t colon1 = text.find(':', space + 1);
        const size_t colon2 = colon1 == std::string::npos ? std::string::npos : text.find(':', colon1 + 1);
        // The time of day is read only when two colons follow the space; with fewer, hour, minute
        // and second stay 0.
        if (colon2 != std::string::npos) {
            hour = decimalPrefix(all.substr(space + 1, colon1 - space - 1));
            minute = decimalPrefix(all.substr(colon1 + 1, colon2 - colon1 - 1));
            second = decimalPrefix(all.substr(colon2 + 1));
        }
    }
    return makeLocalTime(year, month, day, hour, minute, second).value_or(defaultValue);
}

void CCustomIniFile::WriteDateTime(const std::string& section, const std::string& key, std::time_t value) {
    WriteString(section, key, formatTime(value, "%Y-%m-%d %H:%M:%S"));
}

std::time_t CCustomIniFile::GetDate(const std::string& section, const std::string& key,
                                    std::time_t defaultValue) const {
    // GetDateTime already reads a bare date as midnight, so the same parser serves both.
    return GetDateTime(section, key, defaultValue);
}

void CCustomIniFile::WriteDate(const std::string& section, const std::string& key, std::time_t value) {
    WriteString(section, key, formatTime(value, "%Y-%m-%d"));
}

std::time_t CCustomIniFile::GetTime(const std::string& section, const std::string& key,
                                    std::time_t defaultValue) const {
    const std::string text = trim(GetString(section, key, ""));
    if (text.empty()) return defaultValue;
    const size_t colon1 = text.find(':');
    if (colon1 == std::string::npos) return defaultValue;
    const size_t colon2 = text.find(':', colon1 + 1);
    if (colon2 == std::string::npos) return defaultValue;
    const std::string_view all(text);
    const auto hour = decimalPrefix(all.substr(0, colon1));
    const auto minute = decimalPrefix(all.substr(colon1 + 1, colon2 - colon1 - 1));
    const auto second = decimalPrefix(all.substr(colon2 + 1));
    // The time is anchored on 1 January 1980, local time; hour 24 or minute 60 fails the range
    // check and gives the default.
    return makeLocalTime(1980, 1, 1, hour, minute, second).value_or(defaultValue);
}

void CCustomIniFile::WriteTime(const std::string& section, const std::string& key, std::time_t value) {
    WriteString(section, key, formatTime(value, "%H:%M:%S"));
}

bool CCustomIniFile::GetSectionNames(const std::string& name) const {
    const auto names = ReadSectionNameList();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool CCustomIniFile::GetKeyNames(const std::string& section, const std::string& name) const {
    const auto names = ReadKeyNameList(section);
    return std::find(names.begin(), names.end(), name) != names.end();
}

void CCustomIniFile::SetFileName(const std::string& path) {
    // An empty path is ignored and the current target kept.
    if (path.empty()) return;
    // Dropping the in-memory document makes later reads go to the new path.
    m_deciphered.reset();
    m_path = makeAbsolute(path);
    if (canRead(m_path)) return;
    // Only a missing file is created: an unreadable one is left alone.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

bool CCustomIniFile::OpenFile(const std::string& path) {
    // An empty path returns false without clearing the last error or the current target.
    if (path.empty()) return false;
    m_lastError.clear();
    m_deciphered.reset();
    m_enciphered = false;
    const std::string absolute = makeAbsolute(path);
    // Only the file name's own extension decides: "my.devices/x.ini" is plain.
    if (fileExtension(absolute) != kEncipheredExtension) {
        m_path = absolute;
        if (canRead(m_path)) return true;
        m_lastError = "cannot read " + m_path;
        return false;
    }
    m_enciphered = true;
    // "/x/a.dev" becomes "/x/a.dll": the ".dev" suffix is cut and the sealed extension appended.
    m_sourcePath = absolute.substr(0, absolute.size() - std::string_view(kEncipheredExtension).size()) + kSealedExtension;
    // Clearing the path first means any failure below leaves reads at their defaults;
    // DeleteTempFile removes a copy left by an earlier open.
    m_path.clear();
    DeleteTempFile();
    try {
        // The deciphered copy lives only while it is read: ScopedTempFile
        // deletes it on every path out of this block.
        ScopedTempFile copy("-" + fileName(absolute));
        if (!copy.valid()) {
            m_lastError = "no private temporary folder for the deciphered copy of " + absolute;
            return false;
        }
        // The name outlives the copy itself, so a later DeleteTempFile finds nothing and returns
        // false.
        m_tempPath = copy.path();
        std::string error;
        if (!encryption::PDecryptFile(m_sourcePath, copy.path(), &error)) {
            m_lastError = m_sourcePath + ": " + error;
            return false;
        }
        // The copy must be loaded into memory here, before leaving the block deletes it.
        auto doc = IniDocument::load(copy.path(), &error);
        if (!doc) {
            m_lastError = error;
            return false;
        }
        m_deciphered = std::move(*doc);
        m_path = absolute;
        return true;
    } catch (const std::exception& e) {
        m_deciphered.reset();
        m_path.clear();
        m_lastError = e.what();
        return false;
    }
}

// Unlike OpenFile, this resets the source path too and never sets m_enciphered, so IsDeciphered
// stays false even though reads come from memory.
bool CCustomIniFile::OpenInPlace(const std::string& path) {
    m_lastError.clear();
    m_deciphered.reset();
    m_enciphered = false;
    m_sourcePath.clear();
    m_path.clear();
    if (path.empty()) {
        m_lastError = "no file name";
        return false;
    }
    const std::string absolute = makeAbsolute(path);
    std::string error;
    std::optional<IniDocument> doc;
    // The document is loaded only when the file is readable; otherwise the error falls back to
    // "cannot read".
    if (canRead(absolute)) doc = IniDocument::load(absolute, &error);
    if (!doc) {
        m_lastError = error.empty() ? "cannot read " + absolute : error;
        return false;
    }
    m_deciphered = std::move(*doc);
    m_path = absolute;
    m_sourcePath = absolute;
    return true;
}

bool CCustomIniFile::DeleteTempFile() {
    // Returns false when no copy was ever made or it is already gone.
    if (m_tempPath.empty() || !fileExists(m_tempPath)) return false;
    return ::unlink(m_tempPath.c_str()) == 0;
}

}  // namespace quenlor
