/*
 * Fills the OTP and MTP burn-restriction page from the head block, file password, download limit
 * and bound ID list the sheet points at, checks the user's entries and writes them back. validate
 * turns the password text into four bytes and the U_ID rows into IDs kept in private members, and
 * commit stores those, so commit follows a validate that returned true.
 */
#include "programmer/settings/otp_limit_setting_dlg.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidgetItem>
#include <chrono>

#include "platform/clock.h"
#include "platform/language.h"
#include "platform/message_box_styles.h"
#include "platform/qt/ui_services.h"
#include "programmer/settings/hex_entry.h"
#include "programmer/settings/hex_text.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {

namespace {

// The U_ID table shows and reads back at most 100 bound IDs.
constexpr int kUidRows = 100;
constexpr unsigned long long kBurnLimitMax = 0xFFFFFFFFull;

QString pick(int langId, const char* chinese, const char* english) {
    return QString::fromUtf8(pickText(langId, chinese, english));
}

}  // namespace

COtpLimitSettingDlg::COtpLimitSettingDlg(const SettingsContext& context, QWidget* parent)
    : CLimitSettingDlg(context, parent) {
    passwordLength = 8;
    new TypingLimit(PasswordEdit(), 8);
    new TypingLimit(BurnLimitEdit(), 10, true);
    new TypingLimit(DownloadLimitEdit(), 3, true);
}

void COtpLimitSettingDlg::OnInitDialog() {
    CUIDListCtrl* list = UidList();
    list->setColumnCount(1);
    list->setHorizontalHeaderLabels({QStringLiteral("U_ID")});
    list->horizontalHeader()->setStretchLastSection(true);
    OnEmpty();
    if (boundIds) {
        for (size_t n = 0; n < std::min<size_t>(boundIds->Count(), kUidRows); ++n) {
            list->item(static_cast<int>(n), 0)->setText(QString::fromStdString(UidRowText(*boundIds->Id(n))));
        }
    }
    // The file's four password bytes become eight hex digits.
    if (filePassword) passwordText = QString::fromStdString(HexPairsText(filePassword->data(), 4));
    if (downloadLimitTarget) downloadLimit = *downloadLimitTarget;
    // Without a head the burn limit shows as 0.
    burnLimit = head ? head->head.programLimit.get() : 0;
    CLimitSettingDlg::OnInitDialog();
}

bool COtpLimitSettingDlg::validate() {
    if (!CLimitSettingDlg::validate()) return false;
    // The head holds 32 bits; a larger limit is refused, never cut.
    if (burnLimit > kBurnLimitMax && !ExchangeUnsigned(this, BurnLimitEdit(), kBurnLimitMax)) return false;
    ReadHexPairs(passwordText.toStdString(), password_.data(), password_.size());
    // hasPassword is false only when all four parsed bytes are zero.
    const bool hasPassword = password_ != std::array<uint8_t, 4>{};

    std::vector<TQ_ID> ids;
    CUIDListCtrl* list = UidList();
    for (int row = 0; row < list->rowCount(); ++row) {
        const QTableWidgetItem* item = list->item(row, 0);
        TQ_ID id{};
        // Blank rows are skipped, IDs past kOtpBoundIdMax are dropped, and one malformed row
        // refuses the whole page with a warning.
        switch (ReadUidRow(item ? item->text().toStdString() : std::string(), id)) {
            case UidRowKind::Empty: break;
            case UidRowKind::Id:
                if (ids.size() < kOtpBoundIdMax) ids.push_back(id);
                break;
            case UidRowKind::Bad:
                uiServices().messageBox(
                    this, pick(langId, "U_ID格式不正确", "The format of U_ID is not correct"), {},
                    MB_OK | MB_ICONWARNING);
                return false;
        }
    }
    // Binding IDs without a password asks OK or Cancel; Cancel keeps the page open with nothing
    // stored.
    if (!ids.empty() && !hasPassword) {
        const int answer = uiServices().messageBox(
            this,
            pick(langId, "U_ID已设置但未设置密码，其他用户可以修改任意的U_ID，请确认",
                 "U_ID has been set but password not，other users can change U_ID at will.Please confirm"),
            pick(langId, "提示", "Tip"), MB_OKCANCEL | MB_ICONQUESTION);
        if (answer != IDOK) return false;
    }
    ids_ = std::move(ids);
    return true;
}

void COtpLimitSettingDlg::commit() {
    if (filePassword) *filePassword = password_;
    if (downloadLimitTarget) *downloadLimitTarget = downloadLimit;
    // The head's programLimit holds 32 bits.
    const auto limit = static_cast<uint32_t>(burnLimit);
    if (head) head->head.programLimit.set(limit);
    // Only a non-zero limit stamps the time, as whole seconds since the clock's epoch cut to 32
    // bits; a limit of 0 leaves the stamp as it was.
    if (limit != 0 && timeStamp) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(processClock().now().time_since_epoch()).count();
        *timeStamp = static_cast<uint32_t>(seconds);
    }
    if (boundIds) {
        // The list is rebuilt in table row order, so a row cleared in the table is no longer
        // bound.
        boundIds->Clear();
        for (const TQ_ID& id : ids_) boundIds->Append(id);
    }
}

}  // namespace quenlor
