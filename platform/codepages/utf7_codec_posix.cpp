// SPDX-License-Identifier: MIT
#include "platform/codepages/utf7_codec.h"

namespace qor::platform {

namespace {

// Base64 value of each ASCII byte, -1 for bytes outside the alphabet.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The units the system writes as themselves: the RFC's direct characters
// plus NUL, tab, LF and CR, but not its optional ones.
bool IsDirect(unsigned unit) {
    if ((unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') ||
        (unit >= '0' && unit <= '9')) {
        return true;
    }
    switch (unit) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '\'': case '(': case ')':
    case '+': case ',': case '-': case '.': case '/': case ':': case '?':
        return true;
    default:
        return false;
    }
}

constexpr char BASE64_DIGITS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// The bit buffer lives across base64 runs on purpose: a run broken off by a
// byte of 0x80 or above keeps its unfinished bits, and the next run goes on
// from them, as the system does. A run ended by '-' or by any other byte
// outside the alphabet drops them.
int64_t Utf7ToUtf16(const unsigned char* source, size_t length, WideChar* destination,
                    size_t capacity) {
    OutputSink<WideChar> out(destination, capacity);
    uint32_t bits = 0;
    int bitCount = 0;
    size_t i = 0;
    while (i < length) {
        if (source[i] != '+') {
            if (!out.Put(source[i])) return CONVERT_NO_ROOM;
            ++i;
            continue;
        }
        ++i;
        if (i == length) break;
        if (source[i] == '-') {
            if (!out.Put('+')) return CONVERT_NO_ROOM;
            ++i;
            continue;
        }
        for (; i < length; ++i) {
            const unsigned char c = source[i];
            if (c == '-') {
                ++i;
                bitCount = 0;
                break;
            }
            if (c >= 0x80) break;
            const int value = Base64Value(c);
            if (value < 0) {
                bitCount = 0;
                break;
            }
            bits = bits << 6 | unsigned(value);
            bitCount += 6;
            if (bitCount >= 16) {
                bitCount -= 16;
                if (!out.Put((bits >> bitCount) & 0xFFFF)) return CONVERT_NO_ROOM;
            }
        }
    }
    return out.Count();
}

// Every base64 run is closed with '-', even where the next byte would end
// it anyway; the system writes it so.
int64_t Utf16ToUtf7(const WideChar* source, size_t length, unsigned char* destination,
                    size_t capacity) {
    OutputSink<unsigned char> out(destination, capacity);
    size_t i = 0;
    while (i < length) {
        const unsigned unit = source[i];
        if (unit == '+') {
            if (!out.Put('+') || !out.Put('-')) return CONVERT_NO_ROOM;
            ++i;
            continue;
        }
        if (IsDirect(unit)) {
            if (!out.Put(unit)) return CONVERT_NO_ROOM;
            ++i;
            continue;
        }
        if (!out.Put('+')) return CONVERT_NO_ROOM;
        uint32_t bits = 0;
        int bitCount = 0;
        for (; i < length && !IsDirect(source[i]); ++i) {
            bits = bits << 16 | source[i];
            bitCount += 16;
            while (bitCount >= 6) {
                bitCount -= 6;
                const char digit = BASE64_DIGITS[(bits >> bitCount) & 0x3F];
                if (!out.Put(static_cast<unsigned char>(digit))) return CONVERT_NO_ROOM;
            }
        }
        if (bitCount > 0 &&
            !out.Put(static_cast<unsigned char>(BASE64_DIGITS[(bits << (6 - bitCount)) & 0x3F]))) {
            return CONVERT_NO_ROOM;
        }
        if (!out.Put('-')) return CONVERT_NO_ROOM;
    }
    return out.Count();
}

}  // namespace qor::platform
