#pragma once
// The programming-file writer the configuration compiler hands a built image
// to. Ours stands in for the maker's: it writes the plain burn file that
// VX-Programmer opens, through the OTP and MTP burn-file writers the
// burners use.
#include <cstdint>

#if defined(__GNUC__)
#define LUMARO_EXPORT __attribute__((visibility("default")))
#else
#define LUMARO_EXPORT
#endif

namespace quenlor::lumaro {

inline constexpr const char* kLibraryName = "libLumaro.so";
inline constexpr const char* kSaveHFileSymbol = "_SaveHFile";
inline constexpr int kImageBytes = 65536;
inline constexpr int kConfigWords = 16;
// Set to "1", the writer records its arguments in "<output path>.args".
inline constexpr const char* kRecordVariable = "QUENLOR_LUMARO_RECORD";

// The strings stay the caller's. `image` holds kImageBytes bytes, words
// little-endian; `configWords` kConfigWords words.
using SaveHFileFunction = bool (*)(const char16_t* deviceFolder, const char16_t* outputPath,
                                   const char16_t* chipName, const uint8_t* image, const uint16_t* configWords,
                                   int32_t mtpFlag);

}  // namespace quenlor::lumaro

extern "C" {
// Writes the burn file of `chipName` (upper case) at `outputPath`: the OTP
// file for an MTP flag of 0, the MTP file for 1. Head and trailer are what a
// reset load of `<deviceFolder>/{OTP,MTP}/CH_DEV/<chip>.dev` gives, the code
// is the image's first code-size words and the option words 0x2000-0x200F
// are the configuration words. False, with nothing written, when the device
// file is missing or the file cannot be written.
LUMARO_EXPORT bool _SaveHFile(const char16_t* deviceFolder, const char16_t* outputPath, const char16_t* chipName,
                              const uint8_t* image, const uint16_t* configWords, int32_t mtpFlag);
}
