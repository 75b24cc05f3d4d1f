// SPDX-License-Identifier: MIT
#include "platform/codepages/hz_codec.h"

#include "platform/codepages/code_page_table.h"

namespace qor::platform {

namespace {

constexpr uint32_t GBK_CODE_PAGE = 936;

// GB2312 proper: the rows of 936 that HZ can carry in 7 bits.
bool IsGb2312Pair(uint16_t bytes) {
    const unsigned lead = bytes >> 8;
    const unsigned trail = bytes & 0xFF;
    return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

}  // namespace

int64_t Utf16ToHz(const WideChar* source, size_t length, unsigned char* destination,
                  size_t capacity) {
    const CodePageTable* table = FindCodePageTable(GBK_CODE_PAGE);
    const uint16_t* codes = table ? EncodeTableOf(*table) : nullptr;
    if (!codes) return CONVERT_FAILED;
    OutputSink<unsigned char> out(destination, capacity);
    bool chinese = false;
    auto shift = [&](bool toChinese) {
        if (chinese == toChinese) return true;
        chinese = toChinese;
        return out.Put('~') && out.Put(toChinese ? '{' : '}');
    };
    for (size_t i = 0; i < length; ++i) {
        const uint16_t bytes = codes[source[i]];
        if (IsGb2312Pair(bytes)) {
            if (!shift(true) || !out.Put((bytes >> 8) & 0x7F) || !out.Put(bytes & 0x7F)) {
                return CONVERT_NO_ROOM;
            }
            continue;
        }
        // Best fit may give ASCII; GBK's other pairs and its one-byte euro
        // sign have no HZ form.
        const unsigned ascii = bytes < 0x80 ? bytes : '?';
        if (!shift(false) || !out.Put(ascii) || (ascii == '~' && !out.Put('~'))) {
            return CONVERT_NO_ROOM;
        }
    }
    if (!shift(false)) return CONVERT_NO_ROOM;
    return out.Count();
}

}  // namespace qor::platform
