// SPDX-License-Identifier: MIT
#include "platform/codepages/utf8_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/codepages/code_page_conversion.h"
#include "platform/codepages/utf8_count.h"

namespace qor::platform {

namespace {

// The conversion pair counts in int: longer texts go in slices, each
// surrogate pair kept whole.
constexpr size_t SLICE_UNITS = size_t{1} << 20;

// Gives at least one unit when pos is below length, so the loops that advance by it end: a slice
// is shortened only when it is a full SLICE_UNITS long.
size_t SliceLength(const WideChar* text, size_t length, size_t pos) {
    size_t count = std::min(SLICE_UNITS, length - pos);
    // A slice ending in a high surrogate leaves it to the next one. With a pair at units 1048575
    // and 1048576, the first slice takes 1048575 units; cut apart, the halves would become two
    // U+FFFD, six bytes instead of four.
    if (pos + count < length && text[pos + count - 1] >= 0xD800 &&
        text[pos + count - 1] <= 0xDBFF) {
        --count;
    }
    return count;
}

}  // namespace

// Needs no slices, as the count runs in size_t. On false, *count keeps its old value, while
// CountUtf8 has already reset it.
bool CountUtf8OfExactText(const WideChar* text, size_t length, size_t* count) {
    return CountUtf8OfUnits(text, length, true, count);
}

bool CountUtf8(const WideChar* text, size_t length, size_t* count) {
    *count = 0;
    for (size_t pos = 0; pos < length;) {
        const size_t slice = SliceLength(text, length, pos);
        const int needed = WideCharToMultiByte(CP_UTF8, 0, text + pos, static_cast<int>(slice),
                                               nullptr, 0, nullptr, nullptr);
        // A slice is never empty, so 0 means failure here.
        if (needed <= 0) return false;
        *count += static_cast<size_t>(needed);
        pos += slice;
    }
    return true;
}

bool WriteUtf8(const WideChar* text, size_t length, char* bytes, size_t count) {
    size_t written = 0;
    for (size_t pos = 0; pos < length;) {
        const size_t slice = SliceLength(text, length, pos);
        // The cap keeps the cast to int in range. A slice takes at most 3 bytes a unit, 3145728 in
        // all, so the cap itself never cuts one short.
        const size_t room = std::min(count - written, static_cast<size_t>(INT32_MAX));
        const int made = WideCharToMultiByte(CP_UTF8, 0, text + pos, static_cast<int>(slice),
                                             bytes + written, static_cast<int>(room), nullptr,
                                             nullptr);
        if (made <= 0) return false;
        written += static_cast<size_t>(made);
        pos += slice;
    }
    // Fewer bytes than counted would leave the buffer's end unwritten.
    return written == count;
}

std::string ToUtf8(const WideChar* text, size_t length) {
    size_t count = 0;
    if (!CountUtf8(text, length, &count) || count == 0) return std::string();
    std::string bytes(count, '\0');
    if (!WriteUtf8(text, length, &bytes[0], count)) return std::string();
    return bytes;
}

WideString FromUtf8(const char* bytes, size_t length) {
    // Bytes are not sliced, so the whole length must fit an int.
    if (length == 0 || length > static_cast<size_t>(INT32_MAX)) return WideString();
    const int count = static_cast<int>(length);
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, count, nullptr, 0);
    if (units <= 0) return WideString();
    WideString text(static_cast<size_t>(units), WideChar(0));
    if (MultiByteToWideChar(CP_UTF8, 0, bytes, count, &text[0], units) != units) {
        return WideString();
    }
    return text;
}

}  // namespace qor::platform
