// SPDX-License-Identifier: MIT
// A fresh directory per test for the files the tests write and read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch_files.h"
#include "engine/escape.h"
#include "runtime/number_text.h"
#include "platform/errors/system_error.h"
#include "runtime/wide_string.h"

using Bytes = std::vector<unsigned char>;

class TempFiles : public ScratchFolderTest {
protected:
    TempFiles() : ScratchFolderTest("qor-encoding") {}

    std::filesystem::path PathOf(const std::string& name) const { return dir / name; }

    qor::WideString WriteFile(const std::string& name, const Bytes& bytes) const {
        WriteWholeFile(PathOf(name), std::string(bytes.begin(), bytes.end()));
        return WidePath(PathOf(name));
    }

    Bytes ReadFile(const std::string& name) const {
        const std::string text = ReadWholeFile(PathOf(name));
        return Bytes(text.begin(), text.end());
    }
};

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The record a failed file step leaves for the platform's error code.
inline qor::WideString FileErrorRecord(int32_t code) {
    return QOR_TEXT("<file_error msg=\"") + qor::EscapeMarkup(qor::platform::ErrorMessageText(code)) +
           QOR_TEXT("\" n=\"") + qor::FormatDecimal(code) + QOR_TEXT("\"/>");
}

inline qor::WideString FileErrorRecord(qor::platform::SystemErrorReason reason) {
    return FileErrorRecord(qor::platform::ErrorCodeFor(reason));
}

// What the system reports for a path that names nothing, and for one whose
// directory does not exist.
#if defined(_WIN32)
constexpr int32_t FILE_NOT_FOUND_CODE = 2;  // ERROR_FILE_NOT_FOUND
constexpr int32_t PATH_NOT_FOUND_CODE = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr int32_t FILE_NOT_FOUND_CODE = 2;  // ENOENT
constexpr int32_t PATH_NOT_FOUND_CODE = 2;
#endif

// An error code injected into stream steps.
constexpr int32_t INJECTED_CODE = 5;
