#pragma once
// The read-back option view: a modeless window (232, "OPTION") that shows
// each option item of the chip's device file with the value the chip holds.
// It edits nothing: every value box is disabled but the reset-time one,
// which is enabled while its value is 0. It takes what it shows when it is
// made and keeps no reference to the record it was given.
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "programmer/settings/otp_option_list.h"
#include "programmer/settings/otp_option_model.h"

class QTableWidget;

namespace quenlor {

struct OptionReadback;

class COptionShowRead : public QDialog {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_OPTION_LIST = 1240,
    };

    // `langId` names the package row.
    COptionShowRead(const OptionReadback& record, int langId, QWidget* parent = nullptr);

    // Decodes the words with the device file's option model and fills the list.
    void OnInitDialog();

    QTableWidget* List() const { return list_; }
    const OtpOptionList& Rows() const { return rows_; }
    const std::array<uint16_t, 16>& OptionWords() const { return words_; }
    const std::string& DevicePath() const { return devicePath_; }

private:
    std::array<uint16_t, 16> words_{};
    std::array<uint8_t, 8> package_{};
    uint16_t wordMask_ = 0;
    std::string devicePath_;
    int langId_;
    QTableWidget* list_;
    OtpOptionList rows_;
};

}  // namespace quenlor
