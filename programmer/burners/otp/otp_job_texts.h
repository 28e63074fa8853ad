#pragma once
// Ids of the job's texts (COtpBurner::JobText), which the OTP and the MTP
// job both log.

#include "platform/own_texts.h"

namespace quenlor::otp_job_text {

enum : int {
    kDownloadingHead = 123,
    kWriteFailed = 124,
    kReadFailed = 125,
    kVerifyByteFailed = 126,
    kHeadDone = 127,
    kDownloadingCode = 128,
    kCodeDone = 129,
    kDownloadingSignature = 130,
    kVerifyWordFailed = 131,
    kSignatureDone = 132,
    kDownloadingCalibration = 133,
    kCalibrationDone = 134,
    kOsDone = 135,
    kDownloadingRolCode = 136,
    kRolCodeDone = 137,
    kDownloadingChecksum = 138,
    kChecksumDone = 139,
    kDownloadingCif = 140,
    kCifDone = 141,
    kNotForThisProgrammer = 144,
    kOperationCount = 191,
    kDownloadingOs = 194,
    kSoftResetFailed = 418,
    kDataDownloaded = 419,
    kDownloadTimeout = 420,
    kProgramCommandFailed = 421,
    kBurnCompleted = 422,
};

}  // namespace quenlor::otp_job_text
