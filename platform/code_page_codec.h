// Result values shared by the codecs behind MultiByteToWideChar and
// WideCharToMultiByte. A codec returns the units it wrote (or would write)
// as a 64-bit count, so that no output size can wrap; the dispatch turns a
// negative result, or one beyond int, into the 0 of the Windows contract.
#pragma once

#include <cstdint>

namespace qor::platform {

constexpr int64_t CONVERT_NO_ROOM = -1;  // the destination is too small
constexpr int64_t CONVERT_FAILED = -2;   // the codec cannot convert at all

}  // namespace qor::platform
