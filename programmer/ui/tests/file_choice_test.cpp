/*
 * Checks how file_choice routes files by suffix alone. ChooseOpenRoute turns a path into one of
 * three routes: an image for the current burner, a burn file, or a project, each with the family
 * it belongs to. OpenSuffixes and SaveSuffixes build the suffix lists the dialogs offer, and
 * ChooseSaveRoute picks how a save is written. The suffixes come from the families' file
 * registrations and from the settings' suffix entries. Before each test the fixture registers the
 * shipped families, and one test adds and then removes a family of its own.
 */
#include "programmer/ui/file_choice.h"

#include <gtest/gtest.h>

#include "programmer/core/burner.h"
#include "programmer/ui/tests/family_capabilities.h"

using namespace quenlor;

namespace {
using Route = OpenRoute;
// The family expected when a path names no family, so the current burner keeps it.
constexpr int kCurrent = -1;

class FileChoice : public ::testing::Test {
protected:
    // Registration is repeated before every test so that a family a test adds or removes cannot
    // change what the next test sees.
    void SetUp() override { RegisterShippedFamilyFiles(); }
};
}  // namespace

TEST_F(FileChoice, OnlyTheFileNamesEndingChoosesHowToOpen) {
    const SettingsRecord defaults;  // qcf, qpf, vx, vx, qvf
    struct Case {
        const char* path;
        Route::Kind kind;
        int family;
    } cases[] = {
        {"/d/a.hex", Route::kImage, kCurrent},
        {"/d/a.BIN", Route::kImage, kCurrent},
        {"/d/a.hex.qcf", Route::kProject, kBurnerFlash},  // a ".hex" inside the name decides nothing
        {"/d/a.QPF", Route::kProject, kBurnerArm},
        {"/d/a.vx", Route::kBurnFile, kBurnerOtp},  // OTP's suffix comes first; the head names the family
        {"/d/a.qvf", Route::kProject, kBurnerRsicv},
        {"/d/x.qpf/a.qcf", Route::kProject, kBurnerFlash},
        // A folder named like a family's file never decides.
        {"/d/x.qpf/a.txt", Route::kProject, kCurrent},
        {"/d/hex.bin/a", Route::kProject, kCurrent},
        {"/d/a.qcfx", Route::kProject, kCurrent},
        {"/d/aqcf", Route::kProject, kCurrent},
    };
    // Only the text after the last dot in the file name counts. "a.hex.qcf" is a Flash project,
    // and "a.qcfx" and "aqcf" match nothing.
    for (const auto& c : cases) {
        const OpenRoute r = ChooseOpenRoute(c.path, defaults);
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.family, c.family) << c.path;
    }

    // With their own suffix MTP files go straight to the MTP burner; an empty
    // suffix matches no file.
    SettingsRecord own = defaults;
    own.suffixes["Suffix_Mtp"] = "mvx";
    // The two settings keys differ in letter case from each other. Emptying Flash's suffix below
    // makes "a.qcf" route to the current family, and "a." with its empty suffix matches nothing
    // either.
    own.suffixes["SUFFIX_FLASH"] = "";
    EXPECT_EQ(ChooseOpenRoute("/d/a.mvx", own).family, kBurnerMtp);
    // OTP keeps its default "vx", so .vx is still a burn file even though MTP now has its own
    // suffix.
    EXPECT_EQ(ChooseOpenRoute("/d/a.vx", own).kind, Route::kBurnFile);
    for (const char* path : {"/d/a", "/d/a.", "/d/a.qcf"}) {
        EXPECT_EQ(ChooseOpenRoute(path, own).kind, Route::kProject) << path;
        EXPECT_EQ(ChooseOpenRoute(path, own).family, kCurrent) << path;
    }
}

TEST_F(FileChoice, DialogsOfferEachFamilysFiles) {
    const SettingsRecord s;
    const auto of = [](int family) { return FamilyCapabilities(family); };
    // "vx" appears twice because OTP and MTP both default to it. Flash's list also offers "hex",
    // which the RISC-V list lacks.
    EXPECT_EQ(OpenSuffixes(of(kBurnerFlash), s), (std::vector<std::string>{"bin", "hex", "qcf", "qpf", "vx", "qvf", "vx"}));
    EXPECT_EQ(OpenSuffixes(of(kBurnerRsicv), s), (std::vector<std::string>{"bin", "qcf", "qpf", "vx", "qvf", "vx"}));
    const auto save = [&](int family) { return SaveSuffixes(family, of(family), s); };
    EXPECT_EQ(save(kBurnerFlash), (std::vector<std::string>{"qcf", "hex", "bin"}));
    EXPECT_EQ(save(kBurnerOtp), (std::vector<std::string>{"vx", "hex", "bin"}));
    EXPECT_EQ(save(kBurnerArm), (std::vector<std::string>{"qpf", "hex", "bin"}));
    EXPECT_EQ(save(kBurnerMtp), (std::vector<std::string>{"vx", "hex", "bin"}));
    EXPECT_EQ(save(kBurnerRsicv), (std::vector<std::string>{"qvf", "bin"}));
    // An unregistered family such as 7 is offered only "bin".
    EXPECT_EQ(save(7), (std::vector<std::string>{"bin"}));
}

// A family plugs its files in with its registration; the window's tables
// learn of it from there alone.
TEST_F(FileChoice, AFamilyOpensItsOwnFilesByItsRegistration) {
    constexpr int kNewFamily = 9;
    RegisterFamilyFiles(kNewFamily, {.deviceFile = "NEW/%s.ini", .suffixKey = "Suffix_New", .suffixDefault = "nwf",
                                     .openOrder = 1});
    SettingsRecord s;
    EXPECT_EQ(ChooseOpenRoute("/d/a.nwf", s).family, kNewFamily);
    // Once the new family's suffix is set to "qpf", ARM's registration wins for that suffix.
    s.suffixes["suffix_new"] = "qpf";  // the key in any case; ARM's suffix, tested first at the same order
    EXPECT_EQ(ChooseOpenRoute("/d/a.qpf", s).family, kBurnerArm);
    // A family registered with empty capabilities saves under its configured suffix first, then
    // hex and bin.
    EXPECT_EQ(SaveSuffixes(kNewFamily, {}, s), (std::vector<std::string>{"qpf", "hex", "bin"}));
    // The chip code replaces %s in deviceFile, joined under the device root: "/dev" and
    // "NEW/C1.ini" give "/dev/NEW/C1.ini".
    EXPECT_EQ(FamilyDeviceFilePath(kNewFamily, "/dev", "C1"), "/dev/NEW/C1.ini");
    UnregisterFamilyFiles(kNewFamily);
    // After unregistering, the suffix routes nowhere and the device file path comes back empty.
    EXPECT_EQ(ChooseOpenRoute("/d/a.nwf", s).family, kCurrent);
    EXPECT_EQ(FamilyDeviceFilePath(kNewFamily, "/dev", "C1"), "");
}

TEST_F(FileChoice, SaveRouteByEndingAndFamily) {
    struct Case {
        const char* path;
        int family;
        SaveRoute route;
    } cases[] = {
        {"/d/a.hex", kBurnerOtp, SaveRoute::kCode},
        {"/d/a.bin", kBurnerFlash, SaveRoute::kCode},
        {"/d/a.BIN", kBurnerArm, SaveRoute::kCode},
        {"/d/a.bin", kBurnerOtp, SaveRoute::kRawWords},
        {"/d/a.bin", kBurnerMtp, SaveRoute::kRawWords},
        {"/d/a.vx", kBurnerOtp, SaveRoute::kProject},
        {"/d/a.hex.qcf", kBurnerFlash, SaveRoute::kProject},
        {"/d/bin.hex/a.qpf", kBurnerArm, SaveRoute::kProject},
    };
    // The same ".bin" is written as code for Flash and ARM but as raw words for OTP and MTP, so
    // the route depends on the family's capabilities as well as the suffix.
    for (const auto& c : cases)
        EXPECT_EQ(ChooseSaveRoute(c.path, FamilyCapabilities(c.family)), c.route) << c.path << " " << c.family;
}
