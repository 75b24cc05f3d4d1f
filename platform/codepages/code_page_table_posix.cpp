// SPDX-License-Identifier: MIT
// The conversion loops of the table-driven code pages, with the system's
// treatment of bad double-byte input and of unmappable characters.
#include "platform/codepages/code_page_table.h"

#include <atomic>
#include <bitset>
#include <new>

namespace qor::platform {

namespace {

constexpr size_t UNIT_VALUES = 0x10000;

uint16_t DecodePair(const CodePageTable& table, unsigned lead, unsigned trail) {
    const DoubleByteRow& row = table.rows[table.leadRows[lead] - 1];
    const unsigned k = trail - row.firstTrail;
    return k < row.trailCount ? table.pairUnits[row.offset + k] : table.unicodeDefault;
}

// What the bytes of one encoded character (one byte, or lead << 8 | trail)
// decode to.
uint16_t DecodeCharacter(const CodePageTable& table, uint16_t bytes) {
    if (bytes <= 0xFF) return table.byteUnits[bytes];
    if (!table.leadRows || !table.leadRows[bytes >> 8]) return table.unicodeDefault;
    return DecodePair(table, bytes >> 8, bytes & 0xFF);
}

bool IsLead(const CodePageTable& table, unsigned byte) {
    return table.leadRows && table.leadRows[byte] != 0;
}

// The encoding of every unit, derived from the decode table as the
// generator assumed when it left out the entries this gives right: the
// first byte, then the first pair, that decodes to a unit, and the recorded
// exceptions over that.
uint16_t* BuildEncodeTable(const CodePageTable& table) {
    auto* codes = new (std::nothrow) uint16_t[UNIT_VALUES];
    auto* taken = new (std::nothrow) std::bitset<UNIT_VALUES>;
    if (!codes || !taken) {
        delete[] codes;
        delete taken;
        return nullptr;
    }
    auto take = [&](uint16_t unit, uint16_t bytes) {
        if (!taken->test(unit)) {
            taken->set(unit);
            codes[unit] = bytes;
        }
    };
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (!IsLead(table, byte)) take(table.byteUnits[byte], uint16_t(byte));
    }
    for (unsigned lead = 0; table.leadRows && lead < 256; ++lead) {
        if (!IsLead(table, lead)) continue;
        const DoubleByteRow& row = table.rows[table.leadRows[lead] - 1];
        for (unsigned k = 0; k < row.trailCount; ++k) {
            const uint16_t unit = table.pairUnits[row.offset + k];
            if (unit == table.unicodeDefault) continue;
            take(unit, uint16_t(lead << 8 | (row.firstTrail + k)));
        }
    }
    for (size_t unit = 0; unit < UNIT_VALUES; ++unit) {
        if (!taken->test(unit)) codes[unit] = table.defaultChar;
    }
    delete taken;
    for (uint32_t i = 0; i < table.encodeExceptionCount; ++i) {
        const uint32_t entry = table.encodeExceptions[i];
        codes[entry >> 16] = uint16_t(entry & 0xFFFF);
    }
    return codes;
}

// One slot per table, filled on first use and kept until the library is
// unloaded. Threads that race to fill a slot each build a table; one wins
// and the others free theirs, so no lock is needed.
class EncodeTables {
public:
    // A conversion from a later destructor finds empty slots and builds
    // again rather than reading freed tables.
    ~EncodeTables() {
        for (auto& slot : slots) delete[] slot.exchange(nullptr);
    }

    const uint16_t* For(const CodePageTable& table) {
        std::atomic<const uint16_t*>& slot = slots[table.slot];
        const uint16_t* codes = slot.load(std::memory_order_acquire);
        if (codes) return codes;
        const uint16_t* built = BuildEncodeTable(table);
        if (!built) return nullptr;
        if (slot.compare_exchange_strong(codes, built, std::memory_order_acq_rel)) return built;
        delete[] built;
        return codes;
    }

private:
    std::atomic<const uint16_t*> slots[MAX_CODE_PAGE_TABLES] = {};
};

EncodeTables encodeTables;

}  // namespace

const uint16_t* EncodeTableOf(const CodePageTable& table) {
    return encodeTables.For(table);
}

int64_t TableToUtf16(const CodePageTable& table, const unsigned char* source, size_t length,
                     WideChar* destination, size_t capacity) {
    size_t written = 0;
    size_t i = 0;
    if (destination != nullptr && capacity >= length) {
        // Room for a unit a byte, which is the most the bytes give: the
        // loop needs no test of room, and a single byte costs one lookup.
        const uint16_t* units = table.byteUnits;
        if (!table.leadRows) {
            for (; i < length; ++i) destination[i] = WideChar(units[source[i]]);
            return int64_t(length);
        }
        const auto* leads = table.leadRows;
        while (i < length) {
            const unsigned byte = source[i++];
            if (leads[byte] == 0 || i == length || source[i] == 0) {
                destination[written++] = WideChar(units[byte]);
            } else {
                destination[written++] = WideChar(DecodePair(table, byte, source[i++]));
            }
        }
        return int64_t(written);
    }
    while (i < length) {
        const unsigned byte = source[i++];
        uint16_t unit;
        if (IsLead(table, byte) && i < length && source[i] != 0) {
            unit = DecodePair(table, byte, source[i++]);
        } else {
            unit = table.byteUnits[byte];
        }
        if (destination) {
            if (written == capacity) return CONVERT_NO_ROOM;
            destination[written] = WideChar(unit);
        }
        ++written;
    }
    return int64_t(written);
}

int64_t Utf16ToTable(const CodePageTable& table, const WideChar* source, size_t length,
                     unsigned char* destination, size_t capacity, const char* defaultChar,
                     int* usedDefaultChar) {
    const uint16_t* codes = EncodeTableOf(table);
    if (!codes) return CONVERT_FAILED;
    // A character that encodes to the default character is a stand-in,
    // unless the default character really stands for it.
    const uint16_t defaultUnit = DecodeCharacter(table, table.defaultChar);
    uint16_t replacement = table.defaultChar;
    if (defaultChar) {
        const auto* given = reinterpret_cast<const unsigned char*>(defaultChar);
        replacement = IsLead(table, given[0]) ? uint16_t(given[0] << 8 | given[1]) : given[0];
    }
    bool used = false;
    size_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint16_t unit = source[i];
        uint16_t bytes = codes[unit];
        if (bytes == table.defaultChar && unit != defaultUnit) {
            bytes = replacement;
            used = true;
        }
        const size_t count = bytes > 0xFF ? 2 : 1;
        if (destination) {
            if (capacity - written < count) return CONVERT_NO_ROOM;
            if (count == 2) destination[written] = static_cast<unsigned char>(bytes >> 8);
            destination[written + count - 1] = static_cast<unsigned char>(bytes & 0xFF);
        }
        written += count;
    }
    if (usedDefaultChar) *usedDefaultChar = used ? 1 : 0;
    return int64_t(written);
}

}  // namespace qor::platform
