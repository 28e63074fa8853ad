#pragma once
// How a burner step failed, as a value: the step, where it stopped when there
// is an address, why, and the text for the user in the run's language. The
// burner records it; the operation runner reports it, once.
#include <cstdint>
#include <optional>
#include <string>

namespace quenlor {

enum class StepCause {
    Refused,          // the programmer answered, and not with the acknowledge
    WrongReply,       // a reply came that fails the check its frame carries
    NoAnswer,         // no reply within the command's reads and deadline
    NoAnswerThrough,  // nothing came back through the programmer's bridge
    DeviceGone,  // the programmer left the bus
    NotSent,     // the request was refused before or while it was sent
    OutOfTime,   // the operation's whole time ran out
    Mismatch,    // the link worked; the chip or the data did not agree
    Exception,   // something the step did not expect
    Cancelled,   // the user backed out of a question the step asked
};

struct StepResult {
    std::string step;
    std::optional<uint32_t> address;
    StepCause cause = StepCause::Mismatch;
    std::string text;
    // The serial port the failed request went through (its path); empty when
    // it went to the programmer.
    std::string via;
    // What the failure left on the chip that the user must know, told on a
    // line of its own after the cause; empty when it left nothing.
    std::string leftBehind;
};

}  // namespace quenlor
