#pragma once
// Whole operations of every family through the operation runner, the chip
// loaded from the shipped device files and a code image in place, against a
// programmer that answers with the input (scripted_programmer.h) or, for the
// clean run that tells a failure's reason apart from the lines every run
// writes and for the seeds, against the simulated programmer.
//
// An input: the head, one line that names the road by name, family then
// operation ("otp program\n"; the family's registered fuzz name), then a
// byte of flags (LINK or TQ, language, service mode, refusing questions),
// then the programmer's replies. Names keep a stored seed's meaning when a
// family joins.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmer/core/burner.h"

namespace quenlor::operation_fuzz {

struct Choice {
    int family = kBurnerFlash;
    uint8_t op = 0;  // an operation code
    bool tq = false;
    bool chinese = false;
    bool service = false;  // OTP and MTP: service mode, where Read is offered
};

struct Head {
    Choice choice;
    bool refuse = false;  // questions are answered No or Cancel
    size_t size = 0;      // bytes before the replies
};

// Registers the shipped families as the program does, once; the heads
// name them by the fuzz names they register.
void registerFamilies();
// The head of an input; none when it names no registered family or no
// operation, or has no flags.
std::optional<Head> readHead(const uint8_t* data, size_t size);
std::vector<uint8_t> headOf(const Choice& choice);
// "flash_program_link_en" and the like.
std::string nameOf(const Choice& choice);
// Every shipped family and operation, on each programmer, in English,
// service mode.
std::vector<Choice> everyChoice();

struct Outcome {
    bool pass = false;
    // The lines the run wrote, without their stamps, in order.
    std::vector<std::string> lines;
};

// Runs an input through the runner and checks what the run told; aborts
// when a property does not hold.
Outcome runInput(const uint8_t* data, size_t size);

struct Recording {
    Outcome outcome;
    // The simulated programmer's replies as an input's replies.
    std::vector<uint8_t> replies;
};

// A clean run of `choice` on the simulated programmer, recorded.
Recording recordClean(const Choice& choice);

}  // namespace quenlor::operation_fuzz
