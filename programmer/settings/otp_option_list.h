#pragma once
// The option list that the OTP and MTP chip pages and the read-back view
// share: one row per shown item with a drop-down of its named values (box
// 3000 + row, a child of the list) and, when the device file defines
// packages, a last row for the package. The first value equal to the word's
// bits is selected, or none.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "programmer/settings/otp_option_model.h"

class QTableWidget;
class QWidget;

namespace quenlor {

class CCustomComboBox;

class OtpOptionList {
public:
    // Rows from `model` over `words`; the package row is named for `langId`.
    // A chip package that no package of the file has is warned about in a
    // message box over `owner`, and offered as an extra entry, selected.
    void Fill(QTableWidget* list, const OtpOptionModel& model, std::span<const uint16_t> words, uint16_t wordMask,
              std::span<const uint8_t, 8> chipPackage, int langId, QWidget* owner);

    // The rows' boxes, in row order (the package box not among them).
    const std::vector<CCustomComboBox*>& Boxes() const { return boxes_; }
    CCustomComboBox* PackageBox() const { return packageBox_; }
    // The reset-time row's box, and whether its value was 0.
    CCustomComboBox* ResetTimeBox() const { return resetBox_; }
    bool ResetTimeEditable() const { return resetEditable_; }
    // The selected package's 8 bytes; nothing without a selection.
    std::optional<std::array<uint8_t, 8>> SelectedPackage() const;
    bool HasPackageRow() const { return packageBox_ != nullptr; }

private:
    std::vector<CCustomComboBox*> boxes_;
    CCustomComboBox* packageBox_ = nullptr;
    CCustomComboBox* resetBox_ = nullptr;
    bool resetEditable_ = false;
    std::vector<std::array<uint8_t, 8>> packageValues_;
};

// "警告！当前文件中的封装没有定义，请谨慎使用！" and the extra entry's name.
inline constexpr const char* kUnknownPackageWarning = "警告！当前文件中的封装没有定义，请谨慎使用！";
inline constexpr const char* kFilePackageEntry = "文件中的封装";

}  // namespace quenlor
