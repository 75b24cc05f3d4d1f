// SPDX-License-Identifier: MIT
// The Windows side: the wide command line split as the C runtime splits
// it, each argument converted to UTF-8; streams in binary mode.
#ifdef _WIN32

// The library's headers come ahead of <windows.h> (see
// code_page_conversion_win32.cpp).
#include "platform/process/command_line.h"

#include <fcntl.h>
#include <io.h>

#include "platform/windows/windows_api.h"
#include <shellapi.h>

namespace qor::platform {

namespace {

std::string Utf8Of(const wchar_t* text) {
    int length = static_cast<int>(::wcslen(text));
    if (length == 0) return std::string();
    int needed = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, &bytes[0], needed, nullptr, nullptr);
    }
    return bytes;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Nothing better to be had: the ANSI arguments as they came.
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>();
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void UseByteStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(std::FILE* stream) {
    // _isatty is true for every character device, NUL included; only a
    // console has a console mode.
    HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace qor::platform

#endif  // _WIN32
