/*
 * A BuildOutput and BuildMessages that keeps every printed line, and every shown message with its
 * icon, in call order, so tests can compare them after a build step.
 */
#pragma once
// Records what the build prints and shows.
#include <string>
#include <utility>
#include <vector>

#include "ide/toolchain/build_output.h"

namespace quenlor::ide::test {

class RecordingOutput : public BuildOutput, public BuildMessages {
public:
    void PrintBuildLine(const std::string& text) override { lines.push_back(text); }
    void ShowBuildMessage(const std::string& text, MessageIcon icon) override { messages.emplace_back(text, icon); }

    std::vector<std::string> lines;
    std::vector<std::pair<std::string, MessageIcon>> messages;
};

}  // namespace quenlor::ide::test
