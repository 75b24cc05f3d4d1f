// SPDX-License-Identifier: MIT
// The POSIX side: arguments are bytes already, and the system's own, which
// are UTF-8 here; streams never translate.
#if !defined(_WIN32)

#include "platform/process/command_line.h"

#include <unistd.h>

namespace qor::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseByteStandardStreams() {}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace qor::platform

#endif
