#pragma once
// The configuration compiler: compiles one example C project for one chip
// with the compiler driver and hands the image, the chip's sixteen
// configuration words and its MTP flag to the programming-file writer.
// Strings are UTF-8 inside; they cross the exports as UTF-16 objects.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GNUC__)
#define MORVANE_EXPORT __attribute__((visibility("default")))
#else
#define MORVANE_EXPORT
#endif

namespace quenlor::morvane {

inline constexpr size_t kImageBytes = 65536;
inline constexpr size_t kConfigWords = 16;
inline constexpr uint32_t kMaxRomWords = kImageBytes / 2;
inline constexpr const char* kScriptName = "build.bat";

// Where the tools and the writer are taken from: the install folder, or its
// simulation/ folder when QUENLOR_SIMULATE=1 (never as a fallback).
MORVANE_EXPORT std::string ToolRoot(std::string_view root, bool simulated);
// The writer's absolute path under that root.
MORVANE_EXPORT std::string WriterPath(std::string_view root, bool simulated);

class MORVANE_EXPORT CCompile {
public:
    // The current object is deleted through this interface.
    virtual ~CCompile();
    virtual void SetConfig(std::u16string root, std::u16string projectFolder, std::u16string projectFile) = 0;
    virtual bool Compile(std::u16string outputName, std::u16string chip) = 0;
    virtual bool GenerateVx(std::u16string outputPath) = 0;

protected:
    std::string m_root;
    std::string m_toolFolder;
    std::string m_projectFolder;
    std::string m_projectFile;
    bool m_simulated = false;
    std::string m_chipName;
    std::vector<std::string> m_sources;
    int32_t m_romSize = 0;
    int32_t m_fsrFlag = 0;
    int32_t m_bank1End = 0;
    uint32_t m_compileMtp = 0;
    int32_t m_series = 0;
    int32_t m_interrupt = 0;
    uint32_t m_bankFlag = 0;
    uint8_t m_mtpFlag = 0;
    std::string m_cpuBits;
    std::array<uint16_t, kConfigWords> m_configWords{};
    std::array<uint8_t, kImageBytes> m_image{};
};

class MORVANE_EXPORT CMorvane final : public CCompile {
public:
    void SetConfig(std::u16string root, std::u16string projectFolder, std::u16string projectFile) override;
    // False when the device or project cannot be used, the script cannot be
    // written or started, or the compiler left no valid HEX file.
    bool Compile(std::u16string outputName, std::u16string chip) override;
    // The writer's result; false when it is not installed.
    bool GenerateVx(std::u16string outputPath) override;

    // ---- pieces, public for tests
    // Reads the device file `<root>/Device/<chip>.dev` and the project file;
    // false for a chip name that names no file of its own.
    bool ReadDeviceAndProject(const std::string& chip);
    // The compiler's argument vector, program name first.
    std::vector<std::string> CompilerArguments(const std::string& outputName) const;
    // Presets the first `words` words blank and reads the HEX file over
    // them; false when it is missing, not valid HEX or places data beyond
    // the image.
    bool ReadHexImage(const std::string& path, int32_t words);
    // The CPU bits as a number: 14 or 16, else 0.
    unsigned CpuBitCount() const;

    const std::string& toolFolder() const { return m_toolFolder; }
    const std::string& chipName() const { return m_chipName; }
    const std::vector<std::string>& sources() const { return m_sources; }
    const std::array<uint16_t, kConfigWords>& configWords() const { return m_configWords; }
    const std::array<uint8_t, kImageBytes>& image() const { return m_image; }
    uint8_t mtpFlag() const { return m_mtpFlag; }
    // The HEX file the compiler writes for the project file.
    std::string HexPath() const;

private:
    void DeleteListings() const;
};

}  // namespace quenlor::morvane

extern "C" {
// The current object: null until the first _SetConfig and after _Close.
MORVANE_EXPORT extern quenlor::morvane::CCompile* theApp;

// Each takes its strings by value and releases them before it returns.
MORVANE_EXPORT void _SetConfig(std::u16string root, std::u16string projectFolder, std::u16string projectFile);
// False before any _SetConfig.
MORVANE_EXPORT bool _Compile(std::u16string outputName, std::u16string chip);
MORVANE_EXPORT bool _GenerateVx(std::u16string outputPath);
MORVANE_EXPORT void _Close();
}
