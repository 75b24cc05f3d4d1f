// SPDX-License-Identifier: MIT
// TextConverter: the path table, the engine's own UTF-16/UTF-32 codecs and
// the calls into the system's code page conversion.
//
// The system functions know the byte code pages (UTF-8 included) and UTF-16
// in machine order only. UTF-16BE and UTF-32 in either order, and the
// engine's own UTF-32 form (65005), are converted here: a source in one of
// them is first turned into UTF-16, a target in one of them is made from
// UTF-16, and between two of the same unit width the units are copied in
// the target's byte order. Every path of our own counts when it has no room
// given and refuses to write past the room it was given.
#include "encoding/text_converter.h"

#include <cstring>
#include <limits>

#include "encoding/code_page_lookup.h"
#include "platform/codepages/code_page_conversion.h"

namespace qor {

namespace {

enum ByteOrder { ORDER_MACHINE, ORDER_LITTLE, ORDER_BIG };

struct UnitForm {
    int32_t bytes;
    ByteOrder order;
};

// The code pages converted by code of our own, with the form of their units.
struct OwnCodePage {
    int32_t codePage;
    UnitForm form;
};

static const OwnCodePage OwnCodePages[] = {
    // code page         bytes  order
    {CODE_PAGE_UTF16,    {2, ORDER_MACHINE}},
    {CODE_PAGE_UTF16BE,  {2, ORDER_BIG}},
    {CODE_PAGE_UTF32LE,  {4, ORDER_LITTLE}},
    {CODE_PAGE_UTF32BE,  {4, ORDER_BIG}},
    {CODE_PAGE_UTF32,    {4, ORDER_MACHINE}},
};

const OwnCodePage* FindOwnCodePage(int32_t codePage) {
    for (const OwnCodePage& row : OwnCodePages) {
        if (row.codePage == codePage) return &row;
    }
    return nullptr;
}

uint32_t ReadUnit(const void* base, int64_t index, UnitForm form) {
    const unsigned char* p = static_cast<const unsigned char*>(base) + index * form.bytes;
    if (form.order == ORDER_MACHINE) {
        if (form.bytes == 2) {
            uint16_t u;
            std::memcpy(&u, p, 2);
            return u;
        }
        uint32_t u;
        std::memcpy(&u, p, 4);
        return u;
    }
    uint32_t u = 0;
    for (int32_t i = 0; i < form.bytes; ++i) {
        int32_t at = form.order == ORDER_BIG ? i : form.bytes - 1 - i;
        u = u << 8 | p[at];
    }
    return u;
}

// Where a path of our own puts its units: with no destination it only
// counts; with one it stops at the unit that would not fit.
class UnitSink {
public:
    UnitSink(void* destination, int32_t units, UnitForm unitForm)
        : out(units > 0 ? static_cast<unsigned char*>(destination) : nullptr), room(units),
          form(unitForm) {}

    void Put(uint32_t unit) {
        if (out != nullptr) {
            if (count >= room) {
                failed = true;
                return;
            }
            Store(unit);
        }
        ++count;
    }
    bool Failed() const { return failed; }
    // The units produced or counted; 0 when the room ran out or the count
    // left the 32-bit range.
    int32_t Result() const {
        if (failed || count > std::numeric_limits<int32_t>::max()) return 0;
        return static_cast<int32_t>(count);
    }

private:
    void Store(uint32_t unit) {
        unsigned char* at = out + count * form.bytes;
        if (form.order == ORDER_MACHINE) {
            if (form.bytes == 2) {
                uint16_t u = static_cast<uint16_t>(unit);
                std::memcpy(at, &u, 2);
            } else {
                std::memcpy(at, &unit, 4);
            }
            return;
        }
        for (int32_t i = 0; i < form.bytes; ++i) {
            int32_t byte = form.order == ORDER_BIG ? form.bytes - 1 - i : i;
            at[byte] = static_cast<unsigned char>(unit >> (8 * i));
        }
    }

    unsigned char* out;
    int64_t room;
    UnitForm form;
    int64_t count = 0;
    bool failed = false;
};

bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// 32-bit units to UTF-16. Nothing is rejected: a value above 0x10FFFF keeps
// the 20 bits that fit a pair, and a lone surrogate value passes as is.
void Utf32ToUtf16(const void* units, int32_t count, UnitForm form, UnitSink& sink) {
    for (int32_t i = 0; i < count && !sink.Failed(); ++i) {
        uint32_t u = ReadUnit(units, i, form);
        if ((u & ~0xFFFFu) != 0) {
            sink.Put(0xD800 | (((u - 0x10000) >> 10) & 0x3FF));
            sink.Put(0xDC00 | (u & 0x3FF));
        } else {
            sink.Put(u);
        }
    }
}

// UTF-16 to 32-bit units. Any surrogate is joined with the unit after it
// unless that is missing or 0; the partner is not checked for being a low
// half. A surrogate that cannot be joined becomes '?'.
void Utf16ToUtf32(const void* units, int32_t count, UnitForm form, UnitSink& sink) {
    int32_t i = 0;
    while (i < count && !sink.Failed()) {
        uint32_t u = ReadUnit(units, i, form);
        uint32_t next = i + 1 < count ? ReadUnit(units, i + 1, form) : 0;
        if (!IsSurrogate(u)) {
            sink.Put(u);
            i += 1;
        } else if (next != 0) {
            sink.Put((((u & 0x3FF) << 10) | (next & 0x3FF)) + 0x10000);
            i += 2;
        } else {
            sink.Put(0x3F);
            i += 1;
        }
    }
}

// UTF-8 to 32-bit units with the engine's loose rules: only the top bit of
// a continuation byte is tested, overlong forms and out-of-range values
// pass, and a cut sequence becomes '?' without taking the byte that cut it.
void Utf8ToUtf32(const unsigned char* bytes, int32_t count, UnitSink& sink) {
    int32_t i = 0;
    while (i < count && !sink.Failed()) {
        uint32_t lead = bytes[i++];
        if (lead < 0x80) {
            sink.Put(lead);
            continue;
        }
        int32_t more;
        uint32_t value;
        if (lead <= 0xDF) {
            more = 1;
            value = lead & 0x1F;
        } else if (lead <= 0xEF) {
            more = 2;
            value = lead & 0x0F;
        } else if (lead <= 0xF7) {
            more = 3;
            value = lead & 0x07;
        } else {
            sink.Put(0x3F);
            continue;
        }
        while (more > 0 && i < count && bytes[i] >= 0x80) {
            value = value << 6 | (bytes[i++] & 0x3F);
            --more;
        }
        sink.Put(more == 0 ? value : 0x3F);
    }
}

int32_t Utf8Length(uint32_t v) {
    if (v < 0x80) return 1;
    if (v < 0x800) return 2;
    if (v < 0x10000) return 3;
    return 4;
}

constexpr UnitForm WIDE_FORM = {2, ORDER_MACHINE};
constexpr UnitForm UTF32_FORM = {4, ORDER_MACHINE};

}  // namespace

int32_t CodeUnitBytes(int32_t codePage) {
    const OwnCodePage* own = FindOwnCodePage(codePage);
    return own != nullptr ? own->form.bytes : 1;
}

bool HasConversion(const WideChar* encodingName) {
    const int32_t codePage = LookupCodePageOrAnsi(encodingName);
    if (FindOwnCodePage(codePage) != nullptr) return true;
    return platform::MultiByteToWideChar(static_cast<uint32_t>(codePage), 0, "a", 1, nullptr, 0) > 0;
}

TextConverter::TextConverter(const WideChar* sourceName, const void* sourceText, int32_t length)
    : sourceEncoding(sourceName), source(sourceText), sourceLength(length) {}

void TextConverter::EncodeUtf8(uint32_t v, unsigned char* out, int32_t& counter) {
    unsigned char bytes[4];
    int32_t n = Utf8Length(v);
    switch (n) {
    case 1:
        bytes[0] = static_cast<unsigned char>(v);
        break;
    case 2:
        bytes[0] = static_cast<unsigned char>(0xC0 | ((v >> 6) & 0x1F));
        bytes[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        break;
    case 3:
        bytes[0] = static_cast<unsigned char>(0xE0 | ((v >> 12) & 0x0F));
        bytes[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        break;
    default:
        bytes[0] = static_cast<unsigned char>(0xF0 | ((v >> 18) & 0x07));
        bytes[1] = static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        break;
    }
    if (out != nullptr) std::memcpy(out + counter, bytes, n);
    counter += n;
}

bool TextConverter::IsNoDefaultCharCodePage(int32_t codePage) {
    return codePage >= 0 && platform::RefusesDefaultCharacter(static_cast<uint32_t>(codePage));
}

int32_t TextConverter::ConvertText(void* out, int32_t room, const WideChar* targetName) {
    if (targetName != nullptr) targetEncoding = targetName;
    int32_t targetPage = LookupCodePageOrAnsi(targetEncoding.c_str());
    int32_t sourcePage = LookupCodePageOrAnsi(sourceEncoding.c_str());
    lossFlag = 0;
    // Without a destination there is nothing to write into, whatever room
    // the caller gave: every path only counts.
    if (out == nullptr) room = 0;
    return ChoosePath(sourcePage, targetPage, out, room);
}

// The first row that fits wins. The rows of the engine's UTF-32 form come
// first and keep their own rules (UTF-32 to UTF-8 encodes each value as it
// is, surrogates included; UTF-8 to UTF-32 is the loose decoder), then the
// pairs that involve a UTF-16 or UTF-32 code page the system cannot take,
// then the system conversions.
int32_t TextConverter::ChoosePath(int32_t sourcePage, int32_t targetPage, void* out,
                                  int32_t room) {
    const OwnCodePage* ownSource = FindOwnCodePage(sourcePage);
    const OwnCodePage* ownTarget = FindOwnCodePage(targetPage);
    if (sourcePage == CODE_PAGE_UTF32) {
        if (targetPage == CODE_PAGE_UTF8) {
            unsigned char* bytes = room > 0 ? static_cast<unsigned char*>(out) : nullptr;
            int32_t counter = 0;
            for (int32_t i = 0; i < sourceLength; ++i) {
                uint32_t v = ReadUnit(source, i, UTF32_FORM);
                int32_t n = Utf8Length(v);
                if (bytes != nullptr ? n > room - counter
                                     : counter > std::numeric_limits<int32_t>::max() - n) {
                    return 0;
                }
                EncodeUtf8(v, bytes, counter);
            }
            return counter;
        }
        // Only the UTF-16 and UTF-32 forms can take the engine's UTF-32.
        return ownTarget != nullptr ? ConvertOwnWidePath(sourcePage, targetPage, out, room) : 0;
    }
    if (targetPage == CODE_PAGE_UTF32) {
        if (sourcePage == CODE_PAGE_UTF8) {
            UnitSink sink(out, room, UTF32_FORM);
            Utf8ToUtf32(static_cast<const unsigned char*>(source), sourceLength, sink);
            return sink.Result();
        }
        return ownSource != nullptr ? ConvertOwnWidePath(sourcePage, targetPage, out, room) : 0;
    }
    bool bothUtf16 = sourcePage == CODE_PAGE_UTF16 && targetPage == CODE_PAGE_UTF16;
    bool otherWide = (ownSource != nullptr && sourcePage != CODE_PAGE_UTF16) ||
                     (ownTarget != nullptr && targetPage != CODE_PAGE_UTF16);
    if (bothUtf16 || otherWide) return ConvertOwnWidePath(sourcePage, targetPage, out, room);
    if (sourcePage == CODE_PAGE_UTF16) {
        return SystemFromWide(targetPage, static_cast<const WideChar*>(source), sourceLength, out,
                              room);
    }
    if (targetPage == CODE_PAGE_UTF16) {
        return SystemToWide(sourcePage, source, sourceLength, static_cast<WideChar*>(out),
                            room);
    }
    // A multibyte text never yields more UTF-16 units than it has bytes.
    if (sourceLength <= 0) return 0;
    WideString wide(static_cast<size_t>(sourceLength), 0);
    int32_t units = SystemToWide(sourcePage, source, sourceLength, &wide[0], sourceLength);
    if (units == 0) return 0;
    return SystemFromWide(targetPage, wide.data(), units, out, room);
}

// A pair in which at least one side is a UTF-16 or UTF-32 code page that
// the system does not convert. Between two such code pages the units go
// straight across (copied in the target's byte order, or through the UTF-16
// and UTF-32 rules); a system code page on the other side is reached through
// a UTF-16 buffer of our own.
int32_t TextConverter::ConvertOwnWidePath(int32_t sourcePage, int32_t targetPage, void* out,
                                          int32_t room) {
    const OwnCodePage* ownSource = FindOwnCodePage(sourcePage);
    const OwnCodePage* ownTarget = FindOwnCodePage(targetPage);
    if (ownSource != nullptr && ownTarget != nullptr) {
        UnitSink sink(out, room, ownTarget->form);
        if (ownSource->form.bytes == ownTarget->form.bytes) {
            for (int32_t i = 0; i < sourceLength && !sink.Failed(); ++i) {
                sink.Put(ReadUnit(source, i, ownSource->form));
            }
        } else if (ownSource->form.bytes == 4) {
            Utf32ToUtf16(source, sourceLength, ownSource->form, sink);
        } else {
            Utf16ToUtf32(source, sourceLength, ownSource->form, sink);
        }
        return sink.Result();
    }
    if (sourceLength <= 0) return 0;
    if (ownTarget != nullptr) {
        // A multibyte text never yields more UTF-16 units than it has bytes.
        WideString wide(static_cast<size_t>(sourceLength), 0);
        int32_t units = SystemToWide(sourcePage, source, sourceLength, &wide[0], sourceLength);
        if (units == 0) return 0;
        UnitSink sink(out, room, ownTarget->form);
        if (ownTarget->form.bytes == 2) {
            for (int32_t i = 0; i < units && !sink.Failed(); ++i) sink.Put(wide[i]);
        } else {
            Utf16ToUtf32(wide.data(), units, WIDE_FORM, sink);
        }
        return sink.Result();
    }
    // Each 32-bit unit gives at most two UTF-16 units.
    if (sourceLength > std::numeric_limits<int32_t>::max() / 2) return 0;
    WideString wide(static_cast<size_t>(sourceLength) * ownSource->form.bytes / 2, 0);
    UnitSink sink(&wide[0], static_cast<int32_t>(wide.size()), WIDE_FORM);
    if (ownSource->form.bytes == 2) {
        for (int32_t i = 0; i < sourceLength; ++i) sink.Put(ReadUnit(source, i, ownSource->form));
    } else {
        Utf32ToUtf16(source, sourceLength, ownSource->form, sink);
    }
    int32_t units = sink.Result();
    if (units == 0) return 0;
    return SystemFromWide(targetPage, wide.data(), units, out, room);
}

int32_t TextConverter::SystemToWide(int32_t sourcePage, const void* bytes, int32_t length,
                                    WideChar* out, int32_t room) const {
    return platform::MultiByteToWideChar(static_cast<uint32_t>(sourcePage), 0,
                                         static_cast<const char*>(bytes), length, out, room);
}

int32_t TextConverter::SystemFromWide(int32_t targetPage, const WideChar* units, int32_t length,
                                      void* out, int32_t room) {
    // CP_ACP stands for the system's ANSI code page, which may itself be one
    // that refuses the flag (UTF-8, where the system is set to it); passing
    // the flag then would fail the whole conversion.
    int32_t flagPage = targetPage == CODE_PAGE_ANSI
                           ? static_cast<int32_t>(platform::AnsiCodePage())
                           : targetPage;
    int* usedDefault = IsNoDefaultCharCodePage(flagPage) ? nullptr : &lossFlag;
    return platform::WideCharToMultiByte(static_cast<uint32_t>(targetPage), 0, units, length,
                                         static_cast<char*>(out), room, nullptr, usedDefault);
}

}  // namespace qor
