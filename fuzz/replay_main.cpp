// SPDX-License-Identifier: MIT
// Runs a fuzz entry point once on each input file, for builds without
// libFuzzer: every argument is a file or a folder of files. The seed corpus
// and the kept crash inputs run this way as ordinary tests, under any
// compiler and sanitizer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A block of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> exact(bytes);
    std::printf("replay %s (%zu bytes)\n", path.string().c_str(), exact.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> inputs;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) inputs.push_back(entry.path());
            }
            std::sort(inputs.begin(), inputs.end());
            for (const auto& input : inputs) {
                RunFile(input);
                ++files;
            }
        } else {
            RunFile(path);
            ++files;
        }
    }
    std::printf("%d inputs ran\n", files);
    return 0;
}
