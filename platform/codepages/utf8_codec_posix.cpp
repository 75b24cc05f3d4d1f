// SPDX-License-Identifier: MIT
#include "platform/codepages/utf8_codec.h"

#include <algorithm>
#include <cstring>

#include "platform/codepages/utf8_count.h"

// The vector blocks of the encoder need the byte shuffle of SSSE3 (eight
// units a step) or AVX2 (sixteen), chosen at run time; other machines and
// compilers take the portable loop.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QOR_UTF8_VECTOR_BLOCKS 1
#include <immintrin.h>
#include <tmmintrin.h>
#else
#define QOR_UTF8_VECTOR_BLOCKS 0
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor::platform {

namespace {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Copies (or, with no destination, skips) the run of ASCII at the start of
// text, at most limit units, sixteen bytes at a time while they last: files
// are mostly ASCII, and these loops are what make the common case cheap.
// The fixed-length inner loops are there for the compiler to vectorise.
template <class In, class Out>
size_t CopyAscii(const In* text, size_t limit, Out* out) {
    constexpr size_t STEP = 16 / sizeof(In);
    constexpr uint64_t NON_ASCII = sizeof(In) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
    size_t i = 0;
    for (; limit - i >= STEP; i += STEP) {
        // Local copies, which nothing else can alias, let the widening or
        // narrowing loop become vector code.
        uint64_t words[2];
        std::memcpy(words, text + i, 16);
        if ((words[0] | words[1]) & NON_ASCII) break;
        if (out) {
            In block[STEP];
            Out copied[STEP];
            std::memcpy(block, words, 16);
            for (size_t k = 0; k < STEP; ++k) copied[k] = static_cast<Out>(block[k]);
            std::memcpy(out + i, copied, sizeof copied);
        }
    }
    for (; i < limit && text[i] < 0x80; ++i) {
        if (out) out[i] = static_cast<Out>(text[i]);
    }
    return i;
}

enum AsciiRunEnd { ASCII_RUN_MORE, ASCII_RUN_LAST, ASCII_RUN_NO_ROOM };

// Takes the ASCII run at source[*at] into the destination (with none, only
// counts it), one unit or byte for each, and says what follows the run:
// more input, none, or a destination full with input to spare, which is no
// room, as every unit or byte left makes at least one.
template <class In, class Out>
AsciiRunEnd TakeAsciiRun(const In* source, size_t length, Out* destination, size_t capacity,
                         size_t* at, size_t* written) {
    const size_t room = destination ? capacity - *written : length - *at;
    const size_t run = CopyAscii(source + *at, std::min(length - *at, room),
                                 destination ? destination + *written : nullptr);
    *written += run;
    *at += run;
    if (*at == length) return ASCII_RUN_LAST;
    if (destination && *written == capacity) return ASCII_RUN_NO_ROOM;
    return ASCII_RUN_MORE;
}

// Reads one sequence that starts with a byte of 0x80 or above; returns the
// bytes it takes and stores the code point, U+FFFD for a bad sequence. The
// checks come in the order the system makes them, which decides how many
// bytes one U+FFFD covers: the second byte of an overlong or surrogate form
// (E0 80, ED A0, F0 80) is taken before the form is refused, while a third
// byte that would carry a four-byte form past U+10FFFF (F4 90 80) is left
// to start the next sequence.
size_t ReadSequence(const unsigned char* text, size_t length, uint32_t* codePoint) {
    const unsigned lead = text[0];
    int due;
    uint32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        due = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        due = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        due = 3;
        value = lead & 0x07;
    } else {
        *codePoint = REPLACEMENT_CHARACTER;
        return 1;
    }
    *codePoint = REPLACEMENT_CHARACTER;
    size_t taken = 1;
    for (int k = 1; k <= due; ++k) {
        if (taken >= length) return taken;
        const unsigned bits = text[taken] ^ 0x80u;
        if (bits >= 0x40) return taken;
        const uint32_t next = value << 6 | bits;
        if (due == 3 && k == 2 && next >= (0x110000 >> 6)) return taken;
        value = next;
        ++taken;
        if (k == 1 && due == 3 && value < 0x10) return taken;
        const bool surrogate = value >= (0xD800 >> 6) && value <= (0xDFFF >> 6);
        if (k == 1 && due == 2 && (value < 0x20 || surrogate)) return taken;
    }
    *codePoint = value;
    return taken;
}

// The two- and three-byte forms that non-ASCII text is mostly made of,
// when well-formed, decoded with no loop: the bytes taken, or 0 for anything
// else, which ReadSequence then reads with all its rules.
size_t ReadCommonSequence(const unsigned char* text, size_t length, uint32_t* codePoint) {
    const unsigned lead = text[0];
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (length < 2 || (text[1] & 0xC0) != 0x80) return 0;
        *codePoint = (lead & 0x1Fu) << 6 | (text[1] & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (length < 3 || (text[1] & 0xC0) != 0x80 || (text[2] & 0xC0) != 0x80) return 0;
        const uint32_t value = (lead & 0x0Fu) << 12 | (text[1] & 0x3Fu) << 6 | (text[2] & 0x3Fu);
        // Overlong forms and encoded surrogates are not well-formed.
        if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
        *codePoint = value;
        return 3;
    }
    return 0;
}

// What Utf16ToUtf8 writes for the units, counted without writing.
int64_t CountUtf8Bytes(const WideChar* source, size_t length) {
    size_t bytes = 0;
    CountUtf8OfUnits(source, length, false, &bytes);
    return int64_t(bytes);
}

}  // namespace

int64_t Utf8ToUtf16(const unsigned char* source, size_t length, WideChar* destination,
                    size_t capacity) {
    size_t i = 0;
    size_t written = 0;
    while (i < length) {
        const AsciiRunEnd end = TakeAsciiRun(source, length, destination, capacity, &i, &written);
        if (end == ASCII_RUN_LAST) break;
        if (end == ASCII_RUN_NO_ROOM) return CONVERT_NO_ROOM;
        // The sequences up to the next ASCII byte, one after the other.
        do {
            uint32_t codePoint;
            size_t taken = ReadCommonSequence(source + i, length - i, &codePoint);
            if (taken == 0) taken = ReadSequence(source + i, length - i, &codePoint);
            i += taken;
            const size_t units = codePoint >= 0x10000 ? 2 : 1;
            if (destination) {
                if (capacity - written < units) return CONVERT_NO_ROOM;
                if (units == 2) {
                    destination[written] = WideChar(0xD800 | ((codePoint - 0x10000) >> 10));
                    destination[written + 1] = WideChar(0xDC00 | (codePoint & 0x3FF));
                } else {
                    destination[written] = WideChar(codePoint);
                }
            }
            written += units;
        } while (i < length && source[i] >= 0x80);
    }
    return int64_t(written);
}

namespace {

#if QOR_UTF8_VECTOR_BLOCKS

// Eight units at a time with no surrogate among them, each widened to four
// bytes [lead, middle, last, 0] and then packed by a byte shuffle chosen by
// the units' lengths, four units per shuffle. SSSE3 has the shuffle; the
// machine is asked once.
struct CPackTable {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

// Key: two bits per unit, low unit first: 0 one byte, 1 two, 3 three.
constexpr CPackTable MakePackTable() {
    CPackTable table{};
    for (unsigned key = 0; key < 256; ++key) {
        unsigned out = 0;
        for (unsigned unit = 0; unit < 4; ++unit) {
            const unsigned kind = (key >> (2 * unit)) & 3;
            const unsigned bytes = kind == 0 ? 1 : kind == 1 ? 2 : 3;
            for (unsigned b = 0; b < bytes; ++b) {
                table.shuffle[key][out++] = static_cast<unsigned char>(4 * unit + b);
            }
        }
        for (unsigned rest = out; rest < 16; ++rest) table.shuffle[key][rest] = 0x80;
        table.length[key] = static_cast<unsigned char>(out);
    }
    return table;
}

// Made by the compiler, so that a conversion during another file's static
// initialisation finds it ready.
constexpr CPackTable PACK_TABLE = MakePackTable();

// Eight units below U+0800, each as one or two bytes in its own 16-bit lane
// [lead, last]: a shuffle chosen by which lanes are ASCII (one bit per unit,
// low unit first) drops the second byte of those.
struct CTwoByteTable {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr CTwoByteTable MakeTwoByteTable() {
    CTwoByteTable table{};
    for (unsigned key = 0; key < 256; ++key) {
        unsigned out = 0;
        for (unsigned unit = 0; unit < 8; ++unit) {
            table.shuffle[key][out++] = static_cast<unsigned char>(2 * unit);
            if ((key >> unit & 1) == 0) table.shuffle[key][out++] = static_cast<unsigned char>(2 * unit + 1);
        }
        for (unsigned rest = out; rest < 16; ++rest) table.shuffle[key][rest] = 0x80;
        table.length[key] = static_cast<unsigned char>(out);
    }
    return table;
}

constexpr CTwoByteTable TWO_BYTE_TABLE = MakeTwoByteTable();

// The widest blocks the machine encodes: 16 units (AVX2), 8 (SSSE3) or
// none.
size_t VectorBlockUnits() {
    static const size_t units = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") != 0) return size_t(16);
        return __builtin_cpu_supports("ssse3") != 0 ? size_t(8) : size_t(0);
    }();
    return units;
}

// Encodes whole blocks of eight units from the start of source while a
// block holds no surrogate and 32 bytes of room remain (a block stores at
// most 28). Returns the units taken; *made the bytes.
__attribute__((target("ssse3"))) size_t EncodeBlocks(const WideChar* source, size_t length,
                                                      unsigned char* out, size_t room,
                                                      size_t* made) {
    const __m128i asciiBits = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i threeBits = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    const __m128i low6 = _mm_set1_epi16(0x3F);
    const __m128i trail = _mm_set1_epi16(0x80);
    const __m128i lead2 = _mm_set1_epi16(0xC0);
    const __m128i lead3 = _mm_set1_epi16(0xE0);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    size_t written = 0;
    for (;;) {
        // Blocks that fit for certain, each taking at most 24 bytes and
        // storing at most 16 past the last of them, so that the loop below
        // asks nothing of the room.
        if (length - i < 8 || room - written < 32) break;
        size_t blocks = std::min((length - i) / 8, (room - written - 32) / 24 + 1);
        for (; blocks > 0; --blocks) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
            // Saturating to bytes sets the top bit for every unit from 0x80
            // to 0x7FFF (and gives an ASCII block's bytes at once); units
            // from 0x8000, negative to the saturation, have their own top
            // bit set.
            const __m128i narrow = _mm_packus_epi16(u, u);
            if ((_mm_movemask_epi8(narrow) | _mm_movemask_epi8(u)) == 0) {
                // Short ASCII runs between words are taken here rather than
                // by leaving for the ASCII loop and coming back.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), narrow);
                written += 8;
                i += 8;
                continue;
            }
            const __m128i isAscii = _mm_cmpeq_epi16(_mm_and_si128(u, asciiBits), zero);
            const __m128i below3 = _mm_cmpeq_epi16(_mm_and_si128(u, threeBits), zero);
            const unsigned three = ~unsigned(_mm_movemask_epi8(below3)) & 0xFFFFu;
            if (three == 0) {
                // No unit of three bytes, as in Cyrillic, Greek or Latin
                // text: one shuffle packs the block.
                const __m128i two = _mm_or_si128(
                    _mm_or_si128(_mm_srli_epi16(u, 6), lead2),
                    _mm_slli_epi16(_mm_or_si128(_mm_and_si128(u, low6), trail), 8));
                const __m128i lanes = _mm_or_si128(_mm_and_si128(isAscii, u), _mm_andnot_si128(isAscii, two));
                const unsigned twoKey = unsigned(_mm_movemask_epi8(_mm_packs_epi16(isAscii, zero)));
                const auto* pack = reinterpret_cast<const __m128i*>(TWO_BYTE_TABLE.shuffle[twoKey]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                                 _mm_shuffle_epi8(lanes, _mm_load_si128(pack)));
                written += TWO_BYTE_TABLE.length[twoKey];
                i += 8;
                continue;
            }
            const __m128i isSurrogate = _mm_cmpeq_epi16(_mm_and_si128(u, threeBits), surrogate);
            if (_mm_movemask_epi8(isSurrogate) != 0) {
                *made = written;
                return i;
            }
            const unsigned ascii = unsigned(_mm_movemask_epi8(isAscii));
            const __m128i last = _mm_or_si128(_mm_and_si128(u, low6), trail);
            const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), low6), trail);
            const __m128i threeLead = _mm_or_si128(_mm_srli_epi16(u, 12), lead3);
            unsigned key;
            __m128i firstTwo;
            if ((ascii ^ three) == 0xFFFFu) {
                // Every unit one byte or three, as in Japanese or Chinese
                // text between ASCII: no unit of two to choose for.
                key = three;
                const __m128i leadByte =
                    _mm_or_si128(_mm_and_si128(isAscii, u), _mm_andnot_si128(isAscii, threeLead));
                firstTwo = _mm_or_si128(leadByte, _mm_slli_epi16(middle, 8));
            } else {
                key = (~ascii & 0x5555u) | (three & 0xAAAAu);
                const __m128i twoLead = _mm_or_si128(_mm_srli_epi16(u, 6), lead2);
                // One byte: the unit; two: lead and last; three: lead,
                // middle, last.
                const __m128i wideLead =
                    _mm_or_si128(_mm_and_si128(below3, twoLead), _mm_andnot_si128(below3, threeLead));
                const __m128i leadByte =
                    _mm_or_si128(_mm_and_si128(isAscii, u), _mm_andnot_si128(isAscii, wideLead));
                const __m128i secondByte =
                    _mm_or_si128(_mm_and_si128(below3, last), _mm_andnot_si128(below3, middle));
                firstTwo = _mm_or_si128(leadByte, _mm_slli_epi16(secondByte, 8));
            }
            const __m128i low = _mm_unpacklo_epi16(firstTwo, last);
            const __m128i high = _mm_unpackhi_epi16(firstTwo, last);
            const unsigned lowKey = key & 0xFF;
            const unsigned highKey = key >> 8;
            const auto* lowPack = reinterpret_cast<const __m128i*>(PACK_TABLE.shuffle[lowKey]);
            const auto* highPack = reinterpret_cast<const __m128i*>(PACK_TABLE.shuffle[highKey]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                             _mm_shuffle_epi8(low, _mm_load_si128(lowPack)));
            written += PACK_TABLE.length[lowKey];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                             _mm_shuffle_epi8(high, _mm_load_si128(highPack)));
            written += PACK_TABLE.length[highKey];
            i += 8;
        }
    }
    *made = written;
    return i;
}

// EncodeBlocks on blocks of sixteen units, two blocks of eight side by side
// in the halves of an AVX2 register, whose byte shuffle works within each
// half: the same lanes, keys and tables, half the steps. Stops before a
// block with a surrogate (EncodeBlocks then takes the eight units it can),
// or when 64 bytes of room no longer remain (a block stores at most 48).
__attribute__((target("avx2"))) size_t EncodeWideBlocks(const WideChar* source, size_t length,
                                                         unsigned char* out, size_t room,
                                                         size_t* made) {
    const __m256i asciiBits = _mm256_set1_epi16(static_cast<short>(0xFF80));
    const __m256i threeBits = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i surrogate = _mm256_set1_epi16(static_cast<short>(0xD800));
    const __m256i low6 = _mm256_set1_epi16(0x3F);
    const __m256i trail = _mm256_set1_epi16(0x80);
    const __m256i lead2 = _mm256_set1_epi16(0xC0);
    const __m256i lead3 = _mm256_set1_epi16(0xE0);
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    size_t written = 0;
    for (;;) {
        if (length - i < 16 || room - written < 64) break;
        size_t blocks = std::min((length - i) / 16, (room - written - 64) / 48 + 1);
        for (; blocks > 0; --blocks) {
            const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
            const __m256i narrow = _mm256_packus_epi16(u, u);
            if ((_mm256_movemask_epi8(narrow) | _mm256_movemask_epi8(u)) == 0) {
                // Each half packed its eight bytes twice: the first copy of
                // each, in order.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                                 _mm256_castsi256_si128(_mm256_permute4x64_epi64(narrow, 0x08)));
                written += 16;
                i += 16;
                continue;
            }
            const __m256i isAscii = _mm256_cmpeq_epi16(_mm256_and_si256(u, asciiBits), zero);
            const __m256i high5 = _mm256_and_si256(u, threeBits);
            const __m256i below3 = _mm256_cmpeq_epi16(high5, zero);
            const unsigned three = ~unsigned(_mm256_movemask_epi8(below3));
            if (three == 0) {
                const __m256i two = _mm256_or_si256(
                    _mm256_or_si256(_mm256_srli_epi16(u, 6), lead2),
                    _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(u, low6), trail), 8));
                const __m256i lanes = _mm256_blendv_epi8(two, u, isAscii);
                const unsigned keys = unsigned(_mm256_movemask_epi8(_mm256_packs_epi16(isAscii, zero)));
                const unsigned lowKey = keys & 0xFF;
                const unsigned highKey = (keys >> 16) & 0xFF;
                const __m256i pack = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(
                        _mm_load_si128(reinterpret_cast<const __m128i*>(TWO_BYTE_TABLE.shuffle[lowKey]))),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(TWO_BYTE_TABLE.shuffle[highKey])), 1);
                const __m256i packed = _mm256_shuffle_epi8(lanes, pack);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_castsi256_si128(packed));
                written += TWO_BYTE_TABLE.length[lowKey];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_extracti128_si256(packed, 1));
                written += TWO_BYTE_TABLE.length[highKey];
                i += 16;
                continue;
            }
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(high5, surrogate)) != 0) {
                *made = written;
                return i;
            }
            const unsigned ascii = unsigned(_mm256_movemask_epi8(isAscii));
            const __m256i last = _mm256_or_si256(_mm256_and_si256(u, low6), trail);
            const __m256i middle = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(u, 6), low6), trail);
            const __m256i threeLead = _mm256_or_si256(_mm256_srli_epi16(u, 12), lead3);
            unsigned key;
            __m256i firstTwo;
            if ((ascii ^ three) == 0xFFFFFFFFu) {
                key = three;
                firstTwo = _mm256_or_si256(_mm256_blendv_epi8(threeLead, u, isAscii),
                                           _mm256_slli_epi16(middle, 8));
            } else {
                key = (~ascii & 0x55555555u) | (three & 0xAAAAAAAAu);
                const __m256i twoLead = _mm256_or_si256(_mm256_srli_epi16(u, 6), lead2);
                const __m256i wideLead = _mm256_blendv_epi8(threeLead, twoLead, below3);
                const __m256i secondByte = _mm256_blendv_epi8(middle, last, below3);
                firstTwo = _mm256_or_si256(_mm256_blendv_epi8(wideLead, u, isAscii),
                                           _mm256_slli_epi16(secondByte, 8));
            }
            // Units 0-3 and 8-11, then 4-7 and 12-15, each as four bytes.
            const __m256i low = _mm256_unpacklo_epi16(firstTwo, last);
            const __m256i high = _mm256_unpackhi_epi16(firstTwo, last);
            const unsigned key0 = key & 0xFF;
            const unsigned key1 = (key >> 8) & 0xFF;
            const unsigned key2 = (key >> 16) & 0xFF;
            const unsigned key3 = key >> 24;
            const __m256i lowPack = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(PACK_TABLE.shuffle[key0]))),
                _mm_load_si128(reinterpret_cast<const __m128i*>(PACK_TABLE.shuffle[key2])), 1);
            const __m256i highPack = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(PACK_TABLE.shuffle[key1]))),
                _mm_load_si128(reinterpret_cast<const __m128i*>(PACK_TABLE.shuffle[key3])), 1);
            const __m256i lowBytes = _mm256_shuffle_epi8(low, lowPack);
            const __m256i highBytes = _mm256_shuffle_epi8(high, highPack);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_castsi256_si128(lowBytes));
            written += PACK_TABLE.length[key0];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_castsi256_si128(highBytes));
            written += PACK_TABLE.length[key1];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_extracti128_si256(lowBytes, 1));
            written += PACK_TABLE.length[key2];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_extracti128_si256(highBytes, 1));
            written += PACK_TABLE.length[key3];
            i += 16;
        }
    }
    *made = written;
    return i;
}

#else

constexpr size_t VectorBlockUnits() { return 0; }

#endif

// The encoder, with or without the vector blocks between the ASCII runs
// and the unit-at-a-time loop; both give the same bytes.
int64_t EncodeUtf8(const WideChar* source, size_t length, unsigned char* destination,
                   size_t capacity, size_t blockUnits) {
    if (!destination) return CountUtf8Bytes(source, length);
    size_t i = 0;
    size_t written = 0;
    while (i < length) {
        const AsciiRunEnd end = TakeAsciiRun(source, length, destination, capacity, &i, &written);
        if (end == ASCII_RUN_LAST) break;
        if (end == ASCII_RUN_NO_ROOM) return CONVERT_NO_ROOM;
#if QOR_UTF8_VECTOR_BLOCKS
        if (blockUnits != 0) {
            size_t made = 0;
            size_t taken = 0;
            if (blockUnits == 16) {
                taken = EncodeWideBlocks(source + i, length - i, destination + written,
                                         capacity - written, &made);
            }
            if (taken == 0) {
                // Up to the block of sixteen with a surrogate, if that is
                // what stopped the wide blocks; then the wide ones again.
                const size_t reach = blockUnits == 16 ? std::min<size_t>(length - i, 16) : length - i;
                taken = EncodeBlocks(source + i, reach, destination + written, capacity - written, &made);
            }
            i += taken;
            written += made;
            if (taken > 0) continue;
        }
#else
        (void)blockUnits;
#endif
        // The units up to the next ASCII one, one after the other.
        do {
            uint32_t codePoint = source[i++];
            if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
                if (codePoint <= 0xDBFF && i < length && source[i] >= 0xDC00 && source[i] <= 0xDFFF) {
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (source[i++] - 0xDC00u);
                } else {
                    codePoint = REPLACEMENT_CHARACTER;
                }
            }
            // Every code point here is 0x80 or above: two bytes at least.
            const size_t count = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
            if (destination) {
                if (capacity - written < count) return CONVERT_NO_ROOM;
                unsigned char* out = destination + written;
                if (count == 2) {
                    out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
                } else if (count == 3) {
                    out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
                    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
                } else {
                    out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
                    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
                    out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
                }
                out[count - 1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
            }
            written += count;
        } while (i < length && source[i] >= 0x80);
    }
    return int64_t(written);
}

}  // namespace

int64_t Utf16ToUtf8(const WideChar* source, size_t length, unsigned char* destination,
                    size_t capacity) {
    return EncodeUtf8(source, length, destination, capacity, VectorBlockUnits());
}

int64_t Utf16ToUtf8Portable(const WideChar* source, size_t length, unsigned char* destination,
                            size_t capacity) {
    return EncodeUtf8(source, length, destination, capacity, 0);
}

int64_t Utf16ToUtf8EightUnitBlocks(const WideChar* source, size_t length, unsigned char* destination,
                                   size_t capacity) {
    return EncodeUtf8(source, length, destination, capacity, std::min<size_t>(VectorBlockUnits(), 8));
}

}  // namespace qor::platform
