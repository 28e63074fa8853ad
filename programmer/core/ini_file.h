/*
 * Declares CIniFile, the CCustomIniFile whose overrides read through m_deciphered or the file at
 * the path and change only that file; copies are defaulted.
 */
#pragma once
// The one concrete INI file class, over the project's INI engine.
#include "programmer/core/custom_ini_file.h"

namespace quenlor {

class CIniFile : public CCustomIniFile {
public:
    CIniFile() = default;
    // Points at `path` through SetFileName (which creates a missing file).
    explicit CIniFile(const std::string& path);
    CIniFile(const CIniFile&) = default;
    CIniFile& operator=(const CIniFile&) = default;
    ~CIniFile() override = default;

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const override;
    bool WriteString(const std::string& section, const std::string& key, const std::string& text) override;
    bool DeleteKey(const std::string& section, const std::string& key) override;
    bool DeleteSection(const std::string& section) override;
    void ClearSection(const std::string& section) override;
    std::vector<std::string> ReadSectionNameList() const override;
    std::vector<std::string> ReadKeyNameList(const std::string& section) const override;
    std::vector<std::string>& ReadKeyNameList(std::vector<std::string>& out,
                                              const std::string& section) const override;
    bool Flush() override;

private:
    // True only when a path is set and m_deciphered is not; WriteString, DeleteKey, DeleteSection
    // and ClearSection each check it first.
    bool writable() const;
};

}  // namespace quenlor
