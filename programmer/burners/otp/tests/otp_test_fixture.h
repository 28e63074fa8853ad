#pragma once
// What every test of the OTP family on a burner stands on: the suite's
// manual clock, the log in a pane of text and a profile in a folder of the
// test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor::testing_otp {

class OtpTestBase : public ::testing::Test {
protected:
    // `profileFolder`, when given, is a folder inside the test's own for the profile.
    explicit OtpTestBase(std::string profileFolder = {}) : profileFolder_(std::move(profileFolder)) {}

    void SetUp() override {
        setProcessClockForTesting(&clock_);
        CLogOutput::Instance().SetSink(&log_.sink);
        profile_ = std::make_unique<ProfileStore>(
            kCompanyKey, "vx-programmer", profileFolder_.empty() ? dir_.path() : joinPath(dir_.path(), profileFolder_));
    }
    void TearDown() override {
        CLogOutput::Instance().SetSink(nullptr);
        setProcessClockForTesting(nullptr);
    }

    ManualClock clock_;
    ScopedTempDir dir_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;

private:
    std::string profileFolder_;
};

}  // namespace quenlor::testing_otp
