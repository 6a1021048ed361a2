#pragma once

#include <string>
#include <string_view>
#include <vector>

// Inputs too large to keep in the repository (deep nesting, multi-megabyte texts),
// made on demand: scripts/fuzz runs each once before fuzzing, and the replay driver
// feeds them after the seed corpus. They stay out of the corpus the fuzzer mutates:
// there they would be picked for mutation and slow it to a few runs a second.
struct LargeInput {
    std::string name;
    std::string bytes;
};

// The large inputs of one fuzz target, in its input format; none for a target not named here.
std::vector<LargeInput> largeInputs(std::string_view target);
