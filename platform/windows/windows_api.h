// SPDX-License-Identifier: MIT
// <windows.h> as every Windows source of the platform layer takes it: lean,
// and without the min/max macros. Include it after the library's own
// headers, whose names (CP_UTF8 and the like) its macros would rewrite.
#pragma once

#ifndef _WIN32
#error "windows_api.h is for the Windows sources only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
