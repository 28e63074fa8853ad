#include "programmer/ui/file_choice.h"

#include <gtest/gtest.h>

#include "programmer/core/burner.h"
#include "programmer/ui/tests/family_capabilities.h"

using namespace quenlor;

namespace {
using Route = OpenRoute;
constexpr int kCurrent = -1;
}  // namespace

TEST(FileChoice, OnlyTheFileNamesEndingChoosesHowToOpen) {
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
        {"/d/a.vx", Route::kBurnFile, kCurrent},
        {"/d/a.qvf", Route::kProject, kBurnerRsicv},
        {"/d/x.qpf/a.qcf", Route::kProject, kBurnerFlash},
        // A folder named like a family's file never decides.
        {"/d/x.qpf/a.txt", Route::kProject, kCurrent},
        {"/d/hex.bin/a", Route::kProject, kCurrent},
        {"/d/a.qcfx", Route::kProject, kCurrent},
        {"/d/aqcf", Route::kProject, kCurrent},
    };
    for (const auto& c : cases) {
        const OpenRoute r = ChooseOpenRoute(c.path, defaults);
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.family, c.family) << c.path;
    }

    // With their own suffix MTP files go straight to the MTP burner; an empty
    // suffix matches no file.
    SettingsRecord own = defaults;
    own.suffixMtp = "mvx";
    own.suffixFlash.clear();
    EXPECT_EQ(ChooseOpenRoute("/d/a.mvx", own).family, kBurnerMtp);
    EXPECT_EQ(ChooseOpenRoute("/d/a.vx", own).kind, Route::kBurnFile);
    for (const char* path : {"/d/a", "/d/a.", "/d/a.qcf"}) {
        EXPECT_EQ(ChooseOpenRoute(path, own).kind, Route::kProject) << path;
        EXPECT_EQ(ChooseOpenRoute(path, own).family, kCurrent) << path;
    }
}

TEST(FileChoice, DialogsOfferEachFamilysFiles) {
    const SettingsRecord s;
    const auto of = [](int family) { return FamilyCapabilities(family); };
    EXPECT_EQ(OpenSuffixes(of(kBurnerFlash), s), (std::vector<std::string>{"bin", "hex", "vx", "vx", "qvf", "qcf", "qpf"}));
    EXPECT_EQ(OpenSuffixes(of(kBurnerRsicv), s), (std::vector<std::string>{"bin", "vx", "vx", "qvf", "qcf", "qpf"}));
    EXPECT_EQ(SaveSuffixes(of(kBurnerFlash), s), (std::vector<std::string>{"qcf", "hex", "bin"}));
    EXPECT_EQ(SaveSuffixes(of(kBurnerOtp), s), (std::vector<std::string>{"vx", "hex", "bin"}));
    EXPECT_EQ(SaveSuffixes(of(kBurnerArm), s), (std::vector<std::string>{"qpf", "hex", "bin"}));
    EXPECT_EQ(SaveSuffixes(of(kBurnerMtp), s), (std::vector<std::string>{"vx", "hex", "bin"}));
    EXPECT_EQ(SaveSuffixes(of(kBurnerRsicv), s), (std::vector<std::string>{"qvf", "bin"}));
    EXPECT_EQ(SaveSuffixes(of(7), s), (std::vector<std::string>{"bin"}));
}

TEST(FileChoice, SaveRouteByEndingAndFamily) {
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
    for (const auto& c : cases)
        EXPECT_EQ(ChooseSaveRoute(c.path, FamilyCapabilities(c.family)), c.route) << c.path << " " << c.family;
}
