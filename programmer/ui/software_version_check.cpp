// The main window's start-up check for a newer published version.
#include <QUrl>
#include <cstdio>

#include "platform/library_loader.h"
#include "platform/qt/ui_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer_dlg.h"

namespace quenlor {

namespace {

// Only a well-formed https address goes to the browser: anything else could
// name a local file or another program.
bool isHttpsUrl(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

}  // namespace

void CProgrammerDlg::CheckSoftwareVersion() {
    // The log may already hold the user's lines when the answer comes, so
    // the failure line is added, never the pane emptied.
    if (m_settings.officialWebsiteAddress.empty()) {
        m_pLog->PrintTimedLine(kVersionCheckFailedLine);
        return;
    }
    if (!m_versionGetter) {
        // The network side is loaded at the first check, not with the program.
        std::string reason;
        void* create = productEntryPoint(kVersionCheckLibrary, kCreateVersionPageGetter, reason);
        if (!create) {
            onVersionPage({false, {}, reason});
            return;
        }
        m_versionGetter.reset(reinterpret_cast<VersionPageGetter* (*)()>(create)());
    }
    VersionPageRequest request;
    request.host = m_settings.officialWebsiteAddress;
    request.path = m_settings.ckUrl;
    m_versionGetter->Get(request, [this](const VersionPageReply& reply) { onVersionPage(reply); });
}

void CProgrammerDlg::onVersionPage(const VersionPageReply& reply) {
    if (!reply.ok) {
        std::printf("Software version check: %s\n", reply.error.c_str());
        std::fflush(stdout);
    }
    const std::optional<std::string> published =
        reply.ok ? ExtractPublishedVersion(reply.body, m_settings.name, m_settings.versionLength) : std::nullopt;
    switch (DecideVersionOutcome(m_settings.version, published)) {
    case VersionOutcome::Failed:
        m_pLog->PrintTimedLine(kVersionCheckFailedLine);
        return;
    case VersionOutcome::Same:
        return;
    case VersionOutcome::Differs:
        break;
    }
    const QString question = QString::fromStdString(VersionPromptText(m_langId, m_settings.version, *published));
    const QString caption = QString::fromUtf8(pickText(m_langId, "警告", "Warning"));
    if (uiServices().messageBox(this, question, caption, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;

    const std::string url = DownloadPageUrl(m_settings.officialWebsiteAddress, m_settings.dlUrl);
    if (isHttpsUrl(url) && m_openUrl && m_openUrl(url)) return;
    std::string line = programmerTexts().text(IDS_DOWNLOAD_PAGE_OPEN_FAILED, m_langId);
    if (const size_t at = line.find("%s"); at != std::string::npos) line.replace(at, 2, url);
    m_pLog->PrintTimedLine(line);
}

}  // namespace quenlor
