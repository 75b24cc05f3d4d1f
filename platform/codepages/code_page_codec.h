// SPDX-License-Identifier: MIT
// Result values shared by the codecs behind MultiByteToWideChar and
// WideCharToMultiByte. A codec returns the units it wrote (or would write)
// as a 64-bit count, so that no output size can wrap; the dispatch turns a
// negative result, or one beyond int, into the 0 of the Windows contract.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::platform {

constexpr int64_t CONVERT_NO_ROOM = -1;  // the destination is too small
constexpr int64_t CONVERT_FAILED = -2;   // the codec cannot convert at all

// Where a codec puts its output one unit at a time: it only counts when
// there is no buffer, and refuses a unit once the buffer is full.
template <typename Unit>
class OutputSink {
public:
    OutputSink(Unit* buffer, size_t capacity) : destination(buffer), room(capacity) {}

    bool Put(unsigned value) {
        if (destination) {
            if (unitCount == room) return false;
            destination[unitCount] = static_cast<Unit>(value);
        }
        ++unitCount;
        return true;
    }

    int64_t Count() const { return int64_t(unitCount); }

private:
    Unit* destination;
    size_t room;
    size_t unitCount = 0;
};

}  // namespace qor::platform
