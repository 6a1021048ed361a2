// Runs a fuzz target without libFuzzer: every file of the given folders once, then the
// target's generated large inputs. A finding aborts, which fails the ctest test.
//
// Usage: replay <target> <folder or file>...
#include "large_inputs.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const std::string& bytes)
{
    // A copy of exactly the input's size, so that reading past it is as visible as under libFuzzer.
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <folder or file>...\n", argv[0]);
        return 2;
    }
    LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
        } else if (std::filesystem::is_regular_file(path)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs in the given folders\n");
        return 2;
    }

    for (const auto& file : files) {
        std::fprintf(stderr, "%s\n", file.string().c_str());
        run(readFile(file));
    }
    const std::vector<LargeInput> large = largeInputs(argv[1]);
    for (const LargeInput& input : large) {
        std::fprintf(stderr, "generated: %s (%zu bytes)\n", input.name.c_str(), input.bytes.size());
        run(input.bytes);
    }
    std::printf("%zu files and %zu generated inputs replayed\n", files.size(), large.size());
    return 0;
}
