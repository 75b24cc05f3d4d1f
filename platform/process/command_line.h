// SPDX-License-Identifier: MIT
// What a command-line program needs of the system beyond files: its
// arguments in UTF-8, standard streams that carry bytes unchanged, and
// whether a stream is a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qor::platform {

// The program's arguments after its name, in UTF-8. Windows hands main
// its arguments in the ANSI code page, where a name such as "Zoë.xml" may
// not survive, so they are taken anew from the wide command line there.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard input, output and error carry bytes as they are written (no
// LF to CR LF on Windows); a Windows console shows UTF-8.
void UseByteStandardStreams();

// True when stream (stdout or stderr) is a terminal or a console.
bool IsTerminal(std::FILE* stream);

}  // namespace qor::platform
