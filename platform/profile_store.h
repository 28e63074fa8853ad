#pragma once
// The application profile that stands in for the registry profile under the
// maker's key: one INI file per application name in
// $XDG_CONFIG_HOME/<company>/<application>.ini (default ~/.config).
// Reads give the default when a value is missing. Each write re-reads the
// file under an inter-process lock and replaces it atomically, so two running
// instances of a program never lose each other's values. A write fails, and
// leaves the file alone, when the profile is there but cannot be read.
//
// A change that cannot be saved is not dropped: reads give it for the rest
// of the run, the next write that can save takes it along, and the failure
// handler is told (once, until a save reaches the file again) which file and why.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {

inline constexpr const char* kCompanyKey = "Quenlor";

class IniDocument;

class ProfileStore {
public:
    // `configRoot` empty: $XDG_CONFIG_HOME, else $HOME/.config.
    ProfileStore(std::string company, std::string application, std::string configRoot = {});

    static std::string defaultConfigRoot();

    const std::string& filePath() const { return path_; }
    const std::string& application() const { return application_; }

    int getInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    // Binary values are kept as hexadecimal text.
    std::vector<uint8_t> getBinary(std::string_view section, std::string_view key) const;
    std::vector<std::string> keyNames(std::string_view section) const;

    bool writeInt(std::string_view section, std::string_view key, int value);
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    bool writeBinary(std::string_view section, std::string_view key, const std::vector<uint8_t>& value);
    bool deleteKey(std::string_view section, std::string_view key);
    bool deleteSection(std::string_view section);

    // Called on the writing thread when a change cannot be saved, with the
    // profile's path and the system's reason; not again for later failures
    // until a save has reached the file. Empty: nobody is told.
    using WriteFailureHandler = std::function<void(const std::string& path, const std::string& reason)>;
    void setWriteFailureHandler(WriteFailureHandler handler);

private:
    struct Edit;
    struct Unsaved;
    bool change(Edit edit);
    // The profile as this run sees it: the file and the changes not saved.
    IniDocument load() const;

    std::string application_;
    std::string path_;
    std::shared_ptr<Unsaved> unsaved_;
};

}  // namespace quenlor
