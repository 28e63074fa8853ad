/*
 * Tests the hourly codes that open the service mode and the key file behind them. Totp is checked
 * on fixed vectors, and CurrentCode and Accepts on a key made here with an hour-aligned time.
 * LoadKey and LoadOrCreateKey are checked on files in temporary folders: the key is created with
 * owner-only modes, kept on later starts, and left untouched when the file is malformed.
 */
#include "programmer/core/service_access_code.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::service_code {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::system_clock;

// Views a string's characters as bytes without copying, for Totp's key argument.
std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The SHA-256 vectors of the time-based one-time password's definition:
// its 32-byte key, a 30-second step, 8 digits.
TEST(ServiceAccessCode, TheDefinitionsSha256Vectors) {
    const std::string key = "12345678901234567890123456789012";
    struct Case {
        int64_t time;
        const char* code;
    };
    for (const Case c : {Case{59, "46119246"}, Case{1111111109, "68084774"}, Case{1111111111, "67062674"},
                         Case{1234567890, "91819424"}, Case{2000000000, "90698825"},
                         Case{20000000000, "77737706"}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(Totp(bytes(key), c.time, 30), c.code);
    }
}

// This hour's code and the last hour's open the service mode; an older one,
// a next one, a prefix or anything else does not.
TEST(ServiceAccessCode, ThisHourAndTheLastAreAccepted) {
    Key key{};
    // A fixed key, so the code is the same on every run.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    // 1,800,000,000 / 3600 is exactly 500000, so hourStart is that very second, the start of an
    // hour; for other values the divide-then-multiply would round down to the hour.
    const system_clock::time_point hourStart{seconds(1'800'000'000 / 3600 * 3600)};
    const std::string code = CurrentCode(key, hourStart);
    ASSERT_EQ(code.size(), 8u);
    // The code holds for all 3600 seconds of its hour and is different one second before the hour
    // starts.
    EXPECT_EQ(CurrentCode(key, hourStart + seconds(3599)), code);
    EXPECT_NE(CurrentCode(key, hourStart - seconds(1)), code);
    struct Case {
        const char* what;
        system_clock::time_point now;
        std::string typed;
        bool ok;
    };
    // Acceptance runs from the code's own hour to the end of the next one. Anything but the full
    // code, with its exact length, fails.
    const Case cases[] = {
        {"this hour", hourStart + seconds(10), code, true},
        {"the hour's last second", hourStart + seconds(3599), code, true},
        {"the next hour", hourStart + hours(1) + seconds(3599), code, true},
        {"two hours on", hourStart + hours(2), code, false},
        {"before its hour", hourStart - seconds(1), code, false},
        {"a prefix", hourStart, code.substr(0, 7), false},
        {"one digit more", hourStart, code + "0", false},
        {"empty", hourStart, "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Accepts(key, c.typed, c.now), c.ok) << c.what;
}

TEST(ServiceAccessCode, TheFirstStartMakesAPrivateKeyFileThatLaterStartsKeep) {
    ScopedTempDir dir;
    const std::string folder = joinPath(dir.path(), "config/Quenlor");
    const std::string path = KeyFilePath(folder);
    EXPECT_FALSE(LoadKey(path));

    // Starting from Unreadable proves that LoadOrCreateKey writes None on success rather than
    // leaving the old value.
    KeyProblem problem = KeyProblem::Unreadable;
    const std::optional<Key> first = LoadOrCreateKey(path, &problem);
    ASSERT_TRUE(first);
    EXPECT_EQ(problem, KeyProblem::None);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Owner-only modes: 0600 for the file and 0700 for the folder, which LoadOrCreateKey created
    // as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // 65 bytes: one more than the 64 hex digits a valid file holds, as the cases below accept.
    EXPECT_EQ(readFile(path)->size(), 65u);
    // Nothing else is left in the folder.
    EXPECT_EQ(listDirectorySorted(folder), std::vector<std::string>{kKeyFileName});

    // A second start reads the same key back instead of drawing a new one.
    EXPECT_EQ(LoadOrCreateKey(path), first);
    EXPECT_EQ(LoadKey(path), first);
    // Another installation draws another key.
    ScopedTempDir other;
    EXPECT_NE(LoadOrCreateKey(KeyFilePath(other.path())), first);
}

TEST(ServiceAccessCode, AMalformedOrUnreadableKeyFileGivesNoKey) {
    ScopedTempDir dir;
    const std::string path = KeyFilePath(dir.path());
    const std::string good(64, 'a');
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    for (const Case& c : {Case{"64 digits", good, true}, Case{"with a line end", good + "\r\n", true},
                          Case{"63 digits", good.substr(1), false}, Case{"not hex", "g" + good.substr(1), false},
                          Case{"empty", "", false}, Case{"two lines", good + "\n" + good, false}}) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file. A good file yields a key and None, a malformed one
        // yields no key and Malformed, and the contents stay as written either way.
        ASSERT_TRUE(writeFileAtomically(path, c.text));
        KeyProblem problem = KeyProblem::None;
        EXPECT_EQ(LoadOrCreateKey(path, &problem).has_value(), c.ok);
        EXPECT_EQ(problem, c.ok ? KeyProblem::None : KeyProblem::Malformed);
        // A malformed file is never replaced by a fresh key.
        EXPECT_EQ(readFile(path), c.text);
    }
    // Mode 0 stops ordinary users from reading, so the check runs only when the read really fails.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (!readFile(path)) {  // root reads it all the same
        KeyProblem problem = KeyProblem::None;
        EXPECT_FALSE(LoadOrCreateKey(path, &problem));
        EXPECT_EQ(problem, KeyProblem::Unreadable);
    }
}

}  // namespace
}  // namespace quenlor::service_code
