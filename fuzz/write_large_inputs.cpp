// Writes a fuzz target's generated large inputs into a folder, for libFuzzer to start from.
//
// Usage: write-large-inputs <target> <folder>
#include "large_inputs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <target> <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[2]);
    std::filesystem::create_directories(folder);
    for (const LargeInput& input : largeInputs(argv[1])) {
        std::ofstream out(folder / ("large_" + input.name), std::ios::binary | std::ios::trunc);
        out.write(input.bytes.data(), std::streamsize(input.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", input.name.c_str());
            return 1;
        }
    }
    return 0;
}
