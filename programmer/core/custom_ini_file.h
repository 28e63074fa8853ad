#pragma once
// INI-style files of the programmer: chip device files, the chip catalogue and
// the settings file. A missing file, section or key gives the caller's
// default. A device file named "<name>.dev" is kept enciphered beside the
// program as "<name>.dll"; OpenFile deciphers it into a private temporary
// copy, reads it into memory and deletes the copy at once, so no plain text is
// left on disk. Reads of such a file come from memory, and writes to it are
// refused.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_document.h"

namespace quenlor {

// The program's folder: relative INI paths are taken against it.
std::string GetModuleDir();

class CCustomIniFile {
public:
    CCustomIniFile() = default;
    CCustomIniFile(const CCustomIniFile&) = default;
    CCustomIniFile& operator=(const CCustomIniFile&) = default;
    virtual ~CCustomIniFile() = default;

    // Deletes the file and creates it again empty (a deciphered device file
    // is never erased).
    virtual void EraseFile();

    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const = 0;
    virtual bool WriteString(const std::string& section, const std::string& key, const std::string& text) = 0;

    // Integers as the Windows profile call reads them (see parseProfileInt).
    virtual int GetInt(const std::string& section, const std::string& key, int defaultValue) const;
    virtual void WriteInt(const std::string& section, const std::string& key, int value);
    // Signed decimal text; an empty text gives the default, other text 0.
    virtual int GetIntText(const std::string& section, const std::string& key, int defaultValue) const;
    virtual void WriteIntText(const std::string& section, const std::string& key, int value);
    virtual int GetBool(const std::string& section, const std::string& key, bool defaultValue) const;
    virtual void WriteBool(const std::string& section, const std::string& key, bool value);
    virtual bool GetFlag(const std::string& section, const std::string& key, bool defaultValue) const;
    virtual void WriteFlag(const std::string& section, const std::string& key, bool value);
    virtual float GetFloat(const std::string& section, const std::string& key, float defaultValue) const;
    virtual void WriteFloat(const std::string& section, const std::string& key, float value);
    virtual double GetDouble(const std::string& section, const std::string& key, double defaultValue) const;
    virtual void WriteDouble(const std::string& section, const std::string& key, double value);
    // Local times written "%Y-%m-%d %H:%M:%S", "%Y-%m-%d" and "%H:%M:%S".
    virtual std::time_t GetDateTime(const std::string& section, const std::string& key, std::time_t defaultValue) const;
    virtual void WriteDateTime(const std::string& section, const std::string& key, std::time_t value);
    virtual std::time_t GetDate(const std::string& section, const std::string& key, std::time_t defaultValue) const;
    virtual void WriteDate(const std::string& section, const std::string& key, std::time_t value);
    // A time of day, returned on 1 January 1980.
    virtual std::time_t GetTime(const std::string& section, const std::string& key, std::time_t defaultValue) const;
    virtual void WriteTime(const std::string& section, const std::string& key, std::time_t value);

    // Exact, case-sensitive name tests over the lists below.
    virtual bool GetSectionNames(const std::string& name) const;
    virtual bool GetKeyNames(const std::string& section, const std::string& name) const;

    virtual bool DeleteKey(const std::string& section, const std::string& key) = 0;
    virtual bool DeleteSection(const std::string& section) = 0;
    // Keeps the section, empty.
    virtual void ClearSection(const std::string& section) = 0;
    virtual std::vector<std::string> ReadSectionNameList() const = 0;
    virtual std::vector<std::string> ReadKeyNameList(const std::string& section) const = 0;
    virtual std::vector<std::string>& ReadKeyNameList(std::vector<std::string>& out,
                                                      const std::string& section) const = 0;
    virtual bool Flush() = 0;

    // Points the object at a plain file, creating it empty when missing.
    virtual void SetFileName(const std::string& path);
    // Points the object at a file without creating it. A name with the
    // extension ".dev" (exactly) is deciphered from "<name>.dll". Returns
    // false when the file is missing or unreadable, or fails to decipher;
    // reads then give their defaults.
    virtual bool OpenFile(const std::string& path);
    // Reads a plain file once into memory and serves every read from there:
    // never deciphered, never created, writes refused. Returns false when
    // the file is missing or unreadable; reads then give their defaults.
    virtual bool OpenInPlace(const std::string& path);
    // Removes a deciphered copy that is still on disk; OpenFile already does
    // so right after reading, so this is normally a no-op.
    virtual bool DeleteTempFile();

    // The file the accessors use: for a deciphered device file the ".dev"
    // name it was opened with (its text is served from memory); empty after a
    // failed decipher or a failed open in place.
    const std::string& GetFileName() const { return m_path; }
    bool IsEnciphered() const { return m_enciphered; }
    bool IsDeciphered() const { return m_enciphered && m_deciphered.has_value(); }
    const std::string& GetSourcePath() const { return m_sourcePath; }
    const std::string& GetTempPath() const { return m_tempPath; }
    // Why the last OpenFile or OpenInPlace failed (empty after a success).
    const std::string& GetLastError() const { return m_lastError; }

protected:
    std::string m_path;
    bool m_enciphered = false;
    std::string m_tempPath;
    std::string m_sourcePath;
    // Text served from memory: a deciphered device file, or a plain one
    // opened in place.
    std::optional<IniDocument> m_deciphered;
    std::string m_lastError;
};

}  // namespace quenlor
