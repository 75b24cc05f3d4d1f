// SPDX-License-Identifier: MIT
// Text literals for tests that run on every platform. QorChar (and so the
// library's WideChar) is wchar_t on Windows and char16_t elsewhere, and a
// literal's prefix must match it: QT("name") is L"name" on Windows and
// u"name" elsewhere; QT('<') likewise for one unit. Needs only the public
// header's platform test, so the host-side tests can use it too.
#pragma once

#if defined(_WIN32)
#define QT_PREFIXED(literal) L##literal
#else
#define QT_PREFIXED(literal) u##literal
#endif
#define QT(literal) QT_PREFIXED(literal)
