/*
 * Tests the library containers. GenerateLibrary and EncipherListing encipher a source or a listing
 * into a container beside it. DecipherLibrary and CLibraryContainer read a container back and
 * write its payload under the extension its header names. Writers are compared byte for byte with
 * fixture containers, readers with fixture plain files, and round trips run across block sizes.
 * Damaged containers, a wrong key, missing files and failed writes must fail with a message and
 * add no file. The key comes from a LibraryKeyService built from a file, from the program's
 * setting, or swapped in for tests, and its digits must never reach a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/toolchain/library_container.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_data.h"

namespace quenlor::ide::test {
namespace {

// The installed-key case below expects the fixture containers to open with these digits, as they
// do with test.key.
const std::string kTestKey = "2b7e151628aed2a6abf7158809cf4f3c";

// Containers made by openssl enc (data/containers/make_fixtures.sh).
std::string fixturePath(const std::string& name) { return testDataPath("tests/data/containers/" + name); }
// A missing fixture reads as a marker text, so comparisons fail visibly instead of matching an
// empty read.
std::string fixture(const std::string& name) { return readFile(fixturePath(name)).value_or("<missing fixture>"); }

class LibraryContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.valid());
        folder = dir.path();
    }
    // Writes the bytes at a path under the temp folder, making its parent folders first, and
    // returns the full path.
    std::string put(const std::string& relative, const std::string& bytes) {
        const std::string path = joinPath(folder, relative);
        EXPECT_TRUE(makeDirectories(parentPath(path)));
        EXPECT_TRUE(writeFileAtomically(path, bytes));
        return path;
    }
    // Gives the sorted names in the temp folder or in one of its subfolders.
    std::vector<std::string> files(const std::string& sub = {}) {
        return listDirectorySorted(sub.empty() ? folder : joinPath(folder, sub));
    }

    ScopedTempDir dir;
    std::string folder;
    LibraryKeyService keys{fixturePath("test.key")};
};

TEST_F(LibraryContainerTest, WritersMatchTheOutsideCipher) {
    ASSERT_TRUE(keys.ok()) << keys.error();
    struct Case {
        const char* source;
        const char* container;
        size_t size;
    };
    // 100 bytes: L = 101, 117 plain bytes zero-filled to 128. Empty: L = 1, 32 bytes.
    const Case cases[] = {{"uart.c", "uart.vxlib", 128}, {"empty.asm", "empty.vxlib", 32}, {"demo.lst", "demo.aslib", 80}};
    // Each container is read from the temp folder under the source's stem with the container's
    // extension; for example, uart.c gives uart.vxlib.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string source = put(c.source, fixture(c.source));
        std::string error;
        // Only a ".lst" source goes through EncipherListing; every other source is made into a
        // library.
        const bool listing = hasExtension(source, ".lst");
        EXPECT_TRUE(listing ? EncipherListing(source, &error, keys) : GenerateLibrary(source, &error, keys)) << error;
        const std::string written = readFile(joinPath(folder, c.container)).value_or("");
        EXPECT_EQ(written.size(), c.size);
        EXPECT_EQ(written, fixture(c.container));
    }
}

TEST_F(LibraryContainerTest, ReaderWritesThePayloadUnderTheHeadersExtension) {
    struct Case {
        const char* container;
        const char* saveAs;   // the container's own name here
        const char* extension;
        const char* written;
        const char* plain;
    };
    const Case cases[] = {
        {"uart.vxlib", "uart.vxlib", "c", "uart.c", "uart.c"},
        {"empty.vxlib", "other.vxlib", "asm", "other.asm", "empty.asm"},
        {"demo.aslib", "demo.aslib", "lst", "demo.lst", "demo.lst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        // The container is saved under saveAs inside read/. DecipherLibrary takes the path by
        // reference and changes it to the plain file it writes.
        std::string path = put(std::string("read/") + c.saveAs, fixture(c.container));
        std::string error;
        EXPECT_EQ(DecipherLibrary(path, &error, keys).value_or("<failed: " + error + ">"), c.extension);
        // The written name keeps the saved stem and takes the header's extension: other.vxlib,
        // made from empty.asm, comes back as other.asm.
        EXPECT_EQ(path, joinPath(folder, std::string("read/") + c.written));
        EXPECT_EQ(readFile(path).value_or("<none>"), fixture(c.plain));
    }
    // The debugger's reader is the same code.
    std::string path = put("dbg/demo.aslib", fixture("demo.aslib"));
    // The debugger's reader uses the same key service and writes demo.lst beside the container.
    CLibraryContainer container(keys);
    EXPECT_EQ(container.Decipher(path), "lst");
    EXPECT_EQ(readFile(joinPath(folder, "dbg/demo.lst")).value_or(""), fixture("demo.lst"));
}

TEST_F(LibraryContainerTest, RoundTripsEveryByteAroundTheBlockEdges) {
    for (size_t size : {0, 1, 14, 15, 16, 17, 31, 32, 33, 1000}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // Byte i is (i * 151 + 7) mod 256. Since 151 is odd, any 256 consecutive bytes take every
        // value once, including zeros that the round trip must keep.
        for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 151 + 7) & 0xFF);
        const std::string source = put("trip/x.c", bytes);
        ASSERT_TRUE(GenerateLibrary(source, nullptr, keys));
        std::string container = joinPath(folder, "trip/x.vxlib");
        // The container holds size + 17 bytes rounded up to a multiple of 16: size 0 gives 32,
        // size 15 gives 32 and size 16 gives 48.
        EXPECT_EQ(readFile(container).value_or("").size(), (size + 17 + 15) / 16 * 16);
        // Overwriting the source proves that the deciphered bytes come from the container.
        ASSERT_TRUE(writeFileAtomically(source, "overwritten"));
        EXPECT_EQ(DecipherLibrary(container, nullptr, keys), "c");
        EXPECT_EQ(readFile(source).value_or("<none>"), bytes);
    }
}

TEST_F(LibraryContainerTest, DamagedContainersFailWithoutAFile) {
    const std::string uart = fixture("uart.vxlib");
    // A well-formed key that differs from the fixtures' key; its trailing newline is accepted, as
    // ok() shows.
    LibraryKeyService otherKey(put("other.key", "000102030405060708090a0b0c0d0e0f\n"));
    ASSERT_TRUE(otherKey.ok());
    struct Case {
        const char* name;
        std::string bytes;
        const char* saveAs;
        const LibraryKeyService* keys;
    };
    // Every case must be refused as "not a library container": a wrong key, truncated or empty
    // bytes, a bad length field, an unknown extension, or a payload kind that does not match the
    // container's own extension.
    const Case cases[] = {
        {"another key", uart, "lib.vxlib", &otherKey},
        {"cut to a part block", uart.substr(0, 127), "lib.vxlib", &keys},
        {"cut by whole blocks", uart.substr(0, 96), "lib.vxlib", &keys},
        {"header only", uart.substr(0, 16), "lib.vxlib", &keys},
        {"empty file", "", "lib.vxlib", &keys},
        {"length not decimal", fixture("bad-length-text.vxlib"), "lib.vxlib", &keys},
        {"length 0", fixture("zero-length.vxlib"), "lib.vxlib", &keys},
        {"length past the end", fixture("length-past-end.vxlib"), "lib.vxlib", &keys},
        {"foreign extension", fixture("foreign-extension.vxlib"), "lib.vxlib", &keys},
        {"listing in a library", fixture("listing-in-library.vxlib"), "lib.vxlib", &keys},
        {"library as a listing", fixture("library-as-listing.aslib"), "lib.aslib", &keys},
        {"listing named as a library", fixture("demo.aslib"), "lib.vxlib", &keys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string container = put(std::string("bad/") + c.saveAs, c.bytes);
        std::string path = container;
        std::string error;
        EXPECT_FALSE(DecipherLibrary(path, &error, *c.keys));
        EXPECT_NE(error.find("not a library container"), std::string::npos) << error;
        EXPECT_EQ(path, container);
        // Only the damaged container itself lies in bad/, so no plain file was written.
        EXPECT_EQ(files("bad"), std::vector<std::string>{c.saveAs});
        // Removed so that the next case again starts with an empty bad/ folder.
        ASSERT_TRUE(std::remove(container.c_str()) == 0);
    }
    std::string missing = joinPath(folder, "absent.vxlib");
    std::string error;
    EXPECT_FALSE(DecipherLibrary(missing, &error, keys));
    // A missing container gets its own message, which names the path.
    EXPECT_EQ(error, missing + " cannot be read");
    EXPECT_FALSE(GenerateLibrary(joinPath(folder, "absent.c"), &error, keys));
    EXPECT_FALSE(EncipherListing(joinPath(folder, "absent.lst"), &error, keys));
    // Neither failed writer left a container behind in the temp folder.
    EXPECT_EQ(files(), (std::vector<std::string>{"other.key"}));
}

TEST_F(LibraryContainerTest, TheFileNameAloneDecidesKindAndPlace) {
    struct Case {
        const char* source;
        const char* container;
        const char* extension;
    };
    const Case cases[] = {
        {"Main.C", "Main.vxlib", "asm"},                 // ".c" is case-sensitive
        {"x.c/uart", "x.c/uart.vxlib", "asm"},           // a folder named x.c decides nothing
        {"v1.2/uart.c", "v1.2/uart.vxlib", "c"},         // a dot in a folder never moves the file
        {"v1.2/noext", "v1.2/noext.vxlib", "asm"},       // a name without extension gets one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        put(c.source, "int x;\n");
        // The container takes the source's stem in the source's folder. The header keeps "c" only
        // for a lowercase ".c" name; every other name decodes as "asm".
        ASSERT_TRUE(GenerateLibrary(joinPath(folder, c.source), nullptr, keys));
        std::string path = joinPath(folder, c.container);
        ASSERT_TRUE(fileExists(path));
        EXPECT_EQ(DecipherLibrary(path, nullptr, keys), c.extension);
        EXPECT_EQ(parentPath(path), parentPath(joinPath(folder, c.source)));
        EXPECT_EQ(readFile(path).value_or(""), "int x;\n");
    }
    // A listing is a ".lst" file; the listing container keeps its folder too.
    put("out.d/demo.lst", "listing\n");
    EXPECT_TRUE(EncipherListing(joinPath(folder, "out.d/demo.lst"), nullptr, keys));
    EXPECT_TRUE(fileExists(joinPath(folder, "out.d/demo.aslib")));
    put("notes.txt", "text\n");
    std::string error;
    // A file that is not ".lst" is refused and leaves no listing container.
    EXPECT_FALSE(EncipherListing(joinPath(folder, "notes.txt"), &error, keys));
    EXPECT_FALSE(fileExists(joinPath(folder, "notes.aslib")));
}

TEST_F(LibraryContainerTest, FailedWriteIsAFailure) {
    std::string path = joinPath(folder, "missing-folder/uart.vxlib");
    std::string error;
    // The write goes into a folder that does not exist, so it fails and leaves the path as it was.
    EXPECT_FALSE(WriteWholeFile("data", path, "c", &error));
    EXPECT_EQ(path, joinPath(folder, "missing-folder/uart.vxlib"));
    EXPECT_NE(error.find("cannot write"), std::string::npos);

    // A container whose plain file cannot be written is refused the same way.
    std::string container = put("ro/uart.vxlib", fixture("uart.vxlib"));
    // A folder at uart.c stops the plain file from being written, so decoding fails and the path
    // stays on the container.
    ASSERT_TRUE(makeDirectories(joinPath(folder, "ro/uart.c")));   // a folder stands in the way
    EXPECT_FALSE(DecipherLibrary(container, &error, keys));
    EXPECT_EQ(container, joinPath(folder, "ro/uart.vxlib"));
}

TEST_F(LibraryContainerTest, KeyComesFromTheSettingAndNeverShows) {
    const std::string installed = joinPath(folder, "install");
    put("install/LIB.key", kTestKey + "\n");
    // Points the install lookup at the temp folder, so its LIB.key becomes the installed key.
    setExecutableDirForTesting(installed);
    struct Case {
        const char* name;
        const char* environment;   // null: not set
        bool ok;
        bool opensFixture;         // the key is the test key
    };
    // The keys of 31 digits, of 64 digits and with two non-hex digits must all be refused; the
    // variable's key file is valid but differs from the test key.
    const std::string other = put("keys/env.key", "000102030405060708090a0b0c0d0e0f");
    const std::string shortKey = put("keys/short.key", kTestKey.substr(0, 31));
    const std::string longKey = put("keys/long.key", kTestKey + kTestKey);
    const std::string notHex = put("keys/nothex.key", kTestKey.substr(0, 30) + "zz");
    const std::string absent = joinPath(folder, "keys/absent.key");
    const Case cases[] = {
        {"installed file", nullptr, true, true},         {"empty variable", "", true, true},
        {"variable", other.c_str(), true, false},        {"missing", absent.c_str(), false, false},
        {"too short", shortKey.c_str(), false, false},  {"too long", longKey.c_str(), false, false},
        {"not hexadecimal", notHex.c_str(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets or clears the variable for this case only; the empty case shows that an empty value
        // falls back to the installed file.
        ScopedEnv env(kLibraryKeyFileVariable, c.environment);
        const LibraryKeyService service = LibraryKeyService::FromSetting();
        EXPECT_EQ(service.ok(), c.ok) << service.error();
        // The key path is the variable's value when it is set and not empty, and LIB.key in the
        // install folder otherwise.
        EXPECT_EQ(libraryKeyPath(), c.environment && *c.environment ? c.environment : joinPath(installed, "LIB.key"));
        std::string container = put("which/uart.vxlib", fixture("uart.vxlib"));
        std::string error;
        // Only services that hold the test key open the fixture; the variable case loads a valid
        // but different key.
        EXPECT_EQ(DecipherLibrary(container, &error, service).has_value(), c.opensFixture) << error;
        if (!c.ok) {
            // Every operation fails with the plain message and writes nothing.
            EXPECT_EQ(error, service.error());
            EXPECT_NE(error.find("No library key"), std::string::npos);
            put("nokey/main.c", "int x;\n");
            put("nokey/demo.lst", "l\n");
            std::string listingError, libraryError, debuggerError;
            EXPECT_FALSE(GenerateLibrary(joinPath(folder, "nokey/main.c"), &libraryError, service));
            EXPECT_FALSE(EncipherListing(joinPath(folder, "nokey/demo.lst"), &listingError, service));
            std::string aslib = put("nokey/demo.aslib", fixture("demo.aslib"));
            CLibraryContainer debugger(service);
            EXPECT_FALSE(debugger.Decipher(aslib));
            EXPECT_EQ(libraryError, service.error());
            EXPECT_EQ(listingError, service.error());
            EXPECT_EQ(debugger.error(), service.error());
            // Only the three inputs remain in nokey/, so no container or plain file was written.
            EXPECT_EQ(files("nokey"), (std::vector<std::string>{"demo.aslib", "demo.lst", "main.c"}));
        }
        // The key's digits appear in no message.
        for (const std::string& message : {service.error(), error})
            for (const std::string& digits : {kTestKey.substr(0, 30), std::string("000102030405060708090a0b0c0d")})
                EXPECT_EQ(message.find(digits), std::string::npos) << message;
    }
    // Restores the install-folder lookup for later tests.
    setExecutableDirForTesting({});
}

TEST_F(LibraryContainerTest, TheProgramsServiceCanBeReplacedInTests) {
    // Replaces the program-wide service, so DecipherLibrary without a service argument uses the
    // fixture key; it is cleared again at the end.
    setLibraryKeysForTesting(&keys);
    std::string path = put("prog/uart.vxlib", fixture("uart.vxlib"));
    EXPECT_EQ(DecipherLibrary(path), "c");
    setLibraryKeysForTesting(nullptr);
}

}  // namespace
}  // namespace quenlor::ide::test
