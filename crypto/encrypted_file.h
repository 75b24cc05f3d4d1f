// SPDX-License-Identifier: MIT
// Encrypted files: a form's digits, alone, as the whole content of a file.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/wide_string.h"

namespace qor {

// The content of an existing file without the CR and LF bytes at its end,
// followed by one zero byte. False when the file cannot be opened or read,
// is empty or holds only line breaks, or holds 2^31 bytes or more.
// path: zero-terminated UTF-16.
bool ReadFormFile(const WideChar* path, std::vector<char>* content);

// Writes length digits as the file's whole content. They go into a new file
// beside it that takes its place (the place of the file a link there leads
// to) only once all of them are written; a device, a pipe or a process's
// open file (/dev/stdout) is written directly instead. False when the path
// is a directory, or when the new file cannot be created,
// written or put in place; the file at path is then as it was.
bool WriteFormFile(const WideChar* path, const char* digits, size_t length);

}  // namespace qor
