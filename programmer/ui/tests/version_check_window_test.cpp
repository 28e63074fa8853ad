// The start-up version check through the real window: a fake page getter
// answers when the test says so, message boxes go to the fake UI services and
// the browser is replaced.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/language.h"
#include "platform/private_profile.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "programmer/ui/version_check.h"

using namespace quenlor;

namespace {

// Records each request and keeps the completion callback without calling it, so the test decides
// when a reply arrives and what it says. pending is true only while a callback is held.
class FakeVersionPageGetter final : public VersionPageGetter {
public:
    void Get(const VersionPageRequest& r, Done d) override {
        ++gets;
        request = r;
        done = std::move(d);
    }
    // Abort drops the callback. After that, answer fails its ASSERT rather than calling into a
    // window that has closed.
    void Abort() override {
        ++aborts;
        done = nullptr;
    }
    bool pending() const { return static_cast<bool>(done); }
    // The callback is moved out and done cleared before calling it. If the callback starts another
    // Get, the new callback survives instead of being wiped afterwards.
    void answer(bool ok, const std::string& body, const std::string& error = {}) {
        ASSERT_TRUE(pending());
        Done d = std::move(done);
        done = nullptr;
        d(VersionPageReply{ok, body, error});
    }

    int gets = 0;
    int aborts = 0;
    VersionPageRequest request;
    Done done;
};

// The one line the window logs when a check fails, whatever the cause.
const QString kFailedLine = QString::fromUtf8(kVersionCheckFailedLine);
constexpr const char* kOwnVersion = "1.0.0.1";

// Builds a page shaped like a real download page: text before the heading, then the product cell
// followed by a date cell. The version must come from the first cell only.
std::string page(const std::string& cellText) {
    return "<html><body><p>下载中心</p><h2>上位机软件下载</h2><table><tr><td class=\"name\">" + cellText +
           "</td><td>2026-01-01</td></tr></table></body></html>";
}

class VersionCheckTest : public WindowTest {
protected:
    // Switches the check on with a host and paths of our own.
    void configure() {
        set("CheckSoftwareVer", "1");
        set("OfficialWebsiteAddress", "www.example.test");
        set("CK_URL", "/tools/programmer.html");
        set("DL_URL", "/download/programmer.html");
        set("Version", kOwnVersion);
    }
    // Settings go into DEV/setting.ini under section SET. An ASSERT inside this void helper leaves
    // only the helper, so the calling test carries on.
    void set(const char* key, const std::string& value) {
        ASSERT_TRUE(profile::writeString(joinPath(exe.path(), "DEV/setting.ini"), "SET", key, value));
    }
    // With the fake getter, or else with the program's own.
    CProgrammerDlg& startChecking(int langId = kLangEnglish, bool fakeGetter = true) {
        // The previous window is destroyed and the recorded URLs and messages are cleared first.
        // That way each call starts a fresh check, and counts such as messages.size() refer to
        // this check alone.
        dlg.reset();
        opened.clear();
        ui.fake.messages.clear();
        dlg = std::make_unique<CProgrammerDlg>(profile, langId);
        auto fake = std::make_unique<FakeVersionPageGetter>();
        getter = fake.get();
        if (fakeGetter) dlg->SetVersionPageGetter(std::move(fake));
        // The opener replaces the browser. It records each URL and returns openSucceeds, letting
        // tests simulate a refusal.
        dlg->SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return openSucceeds;
        });
        // Tests read getter->gets straight after this function returns, so the request is issued
        // during these two start-up calls.
        dlg->OnInitDialog();
        dlg->CompleteStartup();
        return *dlg;
    }
    // The failure line must be the last text in the log, not merely present somewhere in it.
    bool logEndsWithFailure() const { return log().trimmed().endsWith(kFailedLine); }

    FakeVersionPageGetter* getter = nullptr;
    std::vector<std::string> opened;
    bool openSucceeds = true;
};

TEST_F(VersionCheckTest, NoRequestWhileTheSettingsKeepTheCheckOff) {
    // The shipped tree keeps it off; so does 0 with everything else set.
    startChecking();
    EXPECT_EQ(getter->gets, 0);
    configure();
    set("CheckSoftwareVer", "0");
    startChecking();
    EXPECT_EQ(getter->gets, 0);
    // When the check is off, making no request is not a failure, so no failure line appears.
    EXPECT_FALSE(log().contains(kFailedLine));
}

// Expected request: port 443, path taken from CK_URL, 15 s idle timeout, 35 s total timeout and a
// 2 MiB (2,097,152-byte) limit on the body.
TEST_F(VersionCheckTest, AsksForTheConfiguredPageOnce) {
    configure();
    startChecking();
    ASSERT_EQ(getter->gets, 1);
    EXPECT_EQ(getter->request.host, "www.example.test");
    EXPECT_EQ(getter->request.port, 443);
    EXPECT_EQ(getter->request.path, "/tools/programmer.html");
    EXPECT_EQ(getter->request.idleTimeout, std::chrono::seconds(15));
    EXPECT_EQ(getter->request.totalTimeout, std::chrono::seconds(35));
    EXPECT_EQ(getter->request.maxBodySize, 2u * 1024 * 1024);
}

// An empty host ends the check at once with the failure line and never calls the getter.
TEST_F(VersionCheckTest, AnEmptyHostFailsWithoutARequest) {
    configure();
    set("OfficialWebsiteAddress", "");
    startChecking();
    EXPECT_EQ(getter->gets, 0);
    EXPECT_TRUE(logEndsWithFailure()) << log().toStdString();
}

TEST_F(VersionCheckTest, TheSameVersionEndsQuietly) {
    configure();
    startChecking();
    getter->answer(true, page("VX-Programmer V1.0.0.1"));
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(log().contains(kFailedLine));
}

TEST_F(VersionCheckTest, AnyDifferenceAsksWithTheOwnVersionFirst) {
    configure();
    struct Case {
        const char* own;
        const char* published;
        int langId;
        const char* caption;
    };
    const Case cases[] = {
        {"1.0.0.1", "1.0.0.2", kLangEnglish, "Warning"},
        {"1.0.0.a", "1.0.0.A", kLangEnglish, "Warning"},  // letter case only
        {"2.0.0.0", "1.9.9.9", kLangEnglish, "Warning"},  // an older one
        {"1.0.0.1", "1.0.0.2", kLangChinese, "警告"},
    };
    // Each round restarts the window, so size 1 means this round's box alone. Comparing index
    // positions proves the own version comes before the published one.
    for (const auto& c : cases) {
        set("Version", c.own);
        startChecking(c.langId);
        getter->answer(true, page(std::string("VX-Programmer V") + c.published));
        ASSERT_EQ(ui.fake.messages.size(), 1u) << c.published;
        const auto& box = ui.fake.messages[0];
        EXPECT_EQ(box.text.toStdString(), VersionPromptText(c.langId, c.own, c.published));
        EXPECT_LT(box.text.indexOf(c.own), box.text.indexOf(c.published));
        EXPECT_EQ(box.caption, QString::fromUtf8(c.caption));
        // The box must offer OK and Cancel with a warning icon, and the caption follows the
        // window's language.
        EXPECT_EQ(box.flags, static_cast<unsigned>(MB_OKCANCEL | MB_ICONWARNING));
        EXPECT_FALSE(log().contains(kFailedLine));
    }
}

TEST_F(VersionCheckTest, OkOpensTheHttpsDownloadPageAndCancelDoesNot) {
    configure();
    startChecking();
    ui.fake.messageAnswers = {IDOK};
    getter->answer(true, page("VX-Programmer V2.0.0.0"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.test/download/programmer.html"});

    startChecking();
    ui.fake.messageAnswers = {IDCANCEL};
    getter->answer(true, page("VX-Programmer V2.0.0.0"));
    EXPECT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(VersionCheckTest, ADownloadPageThatCannotBeOpenedIsLogged) {
    configure();
    // The opener refuses; a host that forms no https address never reaches it.
    struct Case {
        const char* host;
        bool openerCalled;
    };
    for (const Case c : {Case{"www.example.test", true}, Case{"bad host/..", false}}) {
        set("OfficialWebsiteAddress", c.host);
        openSucceeds = false;
        startChecking();
        ui.fake.messageAnswers = {IDOK};
        getter->answer(true, page("VX-Programmer V2.0.0.0"));
        EXPECT_EQ(opened.size(), c.openerCalled ? 1u : 0u) << c.host;
        // The log names the address that was tried, even when a malformed host means the opener
        // was never called.
        EXPECT_TRUE(log().contains("Cannot open the download page: https://" + QString::fromUtf8(c.host)))
            << log().toStdString();
    }
}

// A network error, a missing heading, a missing name and an empty version each append the failure
// line exactly once, at the end, without clearing earlier lines or showing a box.
TEST_F(VersionCheckTest, EveryFailureAddsTheOneLineAndKeepsTheLog) {
    configure();
    struct Case {
        const char* label;
        bool ok;
        std::string body;
    };
    const Case cases[] = {
        {"network", false, ""},
        {"heading missing", true, "<td>VX-Programmer V2.0.0.0</td>"},
        {"name missing", true, page("Other-Tool V2.0.0.0")},
        {"empty version", true, page("VX-Programmer V")},
    };
    for (const auto& c : cases) {
        startChecking();
        // A line written before the reply shows that a failure appends to the log rather than
        // replacing it.
        dlg->m_pLog->PrintText(1, "the user's own line");
        getter->answer(c.ok, c.body, c.ok ? "" : "connection refused");
        EXPECT_TRUE(log().contains("the user's own line")) << c.label;
        EXPECT_TRUE(logEndsWithFailure()) << c.label << ": " << log().toStdString();
        EXPECT_EQ(log().count(kFailedLine), 1) << c.label;
        EXPECT_TRUE(ui.fake.messages.empty()) << c.label;
    }
}

TEST_F(VersionCheckTest, TheWindowIsUsableWhileTheRequestRuns) {
    ScopedBurnerFamily flash(kBurnerFlash);
    configure();
    startChecking();
    int runs = 0;
    dlg->SetCommandHandler(IDC_PROGRAM, [&] { ++runs; });
    dlg->show();
    ASSERT_TRUE(waitUntil([&] { return dlg->isVisible(); }));
    // The click runs its handler while the request is still pending, so the window does not wait
    // on the reply.
    button(IDC_PROGRAM)->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(getter->pending());

    getter->answer(false, "", "timed out");
    EXPECT_TRUE(logEndsWithFailure());
}

// Closing while a request is pending aborts it exactly once and drops its callback.
TEST_F(VersionCheckTest, ClosingTheWindowAbortsTheRequest) {
    configure();
    startChecking();
    dlg->show();
    ASSERT_TRUE(getter->pending());
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(getter->aborts, 1);
    EXPECT_FALSE(getter->pending());
}

// The program starts without the network side; the first check loads it and
// its request, to a host where nothing answers, ends in the one failure line.
TEST_F(VersionCheckTest, TheNetworkSideIsLoadedByTheFirstCheck) {
    ScopedEnv noProxy("no_proxy", "*");
    startChecking();
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded. A null
    // result here means creating the window did not load Qt Network.
    EXPECT_EQ(::dlopen("libQt6Network.so.6", RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded with the window";
    configure();
    set("OfficialWebsiteAddress", "127.0.0.1");
    // Passing false keeps the program's own getter, which makes a real connection. The 40000 ms
    // wait allows more than the 35 s total timeout configured for the request.
    startChecking(kLangEnglish, false);
    EXPECT_NE(::dlopen("libQt6Network.so.6", RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_TRUE(waitUntil([this] { return logEndsWithFailure(); }, 40000)) << log().toStdString();
}

}  // namespace
