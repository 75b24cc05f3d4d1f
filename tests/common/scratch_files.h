// SPDX-License-Identifier: MIT
// Files the tests write and read back: a fresh folder for them, a path as
// the library takes it, and a whole file's bytes. Needs only the standard
// library and GoogleTest, so the host-side tests can use it too.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A new, empty folder in the system's temporary folder, named by prefix and
// two random numbers, so that tests running at once never share one.
inline std::filesystem::path MakeScratchFolder(const std::string& prefix) {
    std::random_device seed;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      (prefix + "-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The unit the library's texts are made of (QorChar, WideChar).
#if defined(_WIN32)
using PathUnit = wchar_t;
#else
using PathUnit = char16_t;
#endif

// The path as the library takes it: UTF-16 units, from whatever the file
// system names it in.
inline std::basic_string<PathUnit> WidePath(const std::filesystem::path& path) {
    const std::u16string units = path.u16string();
    return std::basic_string<PathUnit>(units.begin(), units.end());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A test with a scratch folder of its own, removed with all it holds when
// the test ends (made writable first, for tests that take that away).
class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(const std::string& prefix) : dir(MakeScratchFolder(prefix)) {}
    ~ScratchFolderTest() override {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }

    // Writes the file name in the folder; returns its path as the library
    // takes it.
    std::basic_string<PathUnit> Put(const std::string& name, const std::string& content) const {
        WriteWholeFile(dir / name, content);
        return WidePath(dir / name);
    }

    std::string Content(const std::string& name) const { return ReadWholeFile(dir / name); }

    const std::filesystem::path dir;
};
