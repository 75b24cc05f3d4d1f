// SPDX-License-Identifier: MIT
// The text decoders on arbitrary input, one chosen by the first byte:
//   0  UnescapeMarkup over a span that ends where the input ends
//   1  TextConverter between two encodings of the table (or unknown names)
//   2  the platform's MultiByteToWideChar on arbitrary bytes
//   3  the platform's WideCharToMultiByte on arbitrary units
// Every conversion counts first and then writes into a buffer of exactly the
// counted size, so a write past it is caught; counting and writing must
// agree, and a buffer one unit short must be refused.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "encoding/encoding_table.h"
#include "encoding/text_converter.h"
#include "engine/escape.h"
#include "fuzz/fuzz_input.h"
#include "platform/codepages/code_page_conversion.h"
#if !defined(_WIN32)
#include "platform/codepages/utf8_codec.h"
#endif

namespace {

using qor::WideChar;
using qor::WideString;
using qor::fuzz::CInputReader;

// A heap block of exactly `bytes` bytes (at least one, so that an empty
// block is still a valid pointer), freed on scope exit.
class CExactBlock {
public:
    explicit CExactBlock(size_t bytes) : memory(std::malloc(bytes == 0 ? 1 : bytes)) {
        FUZZ_CHECK(memory != nullptr);
    }
    ~CExactBlock() { std::free(memory); }
    CExactBlock(const CExactBlock&) = delete;
    CExactBlock& operator=(const CExactBlock&) = delete;
    template <typename T>
    T* As() const { return static_cast<T*>(memory); }

private:
    void* memory;
};

// Every name of EncodingTable, then names it lacks and the engine's own.
const std::vector<WideString>& EncodingNames() {
    static const std::vector<WideString> names = [] {
        std::vector<WideString> list = {u"", u"UTF-32", u"UTF-16", u"no-such-encoding"};
        for (const WideChar* bucket : qor::EncodingTable) {
            const WideChar* entry = bucket;
            while (*entry != 0) {
                int length = (entry[0] - u'0') * 10 + (entry[1] - u'0');
                const WideChar* name =
                    entry + qor::ENCODING_LENGTH_DIGITS + qor::ENCODING_CODE_PAGE_DIGITS;
                list.emplace_back(name, static_cast<size_t>(length));
                entry = name + length;
            }
        }
        return list;
    }();
    return names;
}

const WideString& PickName(uint8_t index) {
    const std::vector<WideString>& names = EncodingNames();
    return names[index % names.size()];
}

// A code page from the table most of the time, else any 16-bit number.
uint32_t PickCodePage(CInputReader& input) {
    uint8_t choice = input.Byte();
    if (choice < 0xF0) {
        int32_t codePage = qor::LookupCodePage(PickName(choice).c_str());
        return codePage < 0 ? 0 : static_cast<uint32_t>(codePage);
    }
    return input.Word();
}

void FuzzUnescape(CInputReader& input) {
    WideString text = qor::fuzz::DecodeUnits(input.Rest(), input.RestSize());
    const int32_t length = static_cast<int32_t>(text.size());
    // The span is not terminated: a decoder that looks for its ";" past the
    // end reads outside the block.
    CExactBlock span(text.size() * sizeof(WideChar));
    if (length > 0) std::memcpy(span.As<WideChar>(), text.data(), text.size() * sizeof(WideChar));
    WideString decoded = qor::UnescapeMarkup(span.As<WideChar>(), length);
    FUZZ_CHECK(decoded.size() <= text.size());

    // Decoding an escaped text gives that text back, for every text.
    WideString plain = text.substr(0, text.find(u'\0'));
    WideString escaped = qor::EscapeMarkup(plain.c_str());
    FUZZ_CHECK(qor::UnescapeMarkup(escaped.data(), static_cast<int32_t>(escaped.size())) == plain);
}

void FuzzTextConverter(CInputReader& input) {
    const WideString& sourceName = PickName(input.Byte());
    const WideString& targetName = PickName(input.Byte());
    const int32_t sourceUnit = qor::CodeUnitBytes(qor::LookupCodePage(sourceName.c_str()));
    const int32_t targetUnit = qor::CodeUnitBytes(qor::LookupCodePage(targetName.c_str()));
    FUZZ_CHECK(sourceUnit == 1 || sourceUnit == 2 || sourceUnit == 4);
    FUZZ_CHECK(targetUnit == 1 || targetUnit == 2 || targetUnit == 4);

    const size_t units = input.RestSize() / static_cast<size_t>(sourceUnit);
    CExactBlock source(units * static_cast<size_t>(sourceUnit));
    if (units > 0) std::memcpy(source.As<void>(), input.Rest(), units * static_cast<size_t>(sourceUnit));
    qor::TextConverter converter(sourceName.c_str(), source.As<void>(), static_cast<int32_t>(units));

    const int32_t count = converter.ConvertText(nullptr, 0, targetName.c_str());
    FUZZ_CHECK(count >= 0);
    if (units == 0) FUZZ_CHECK(count == 0);
    if (count == 0) return;

    CExactBlock out(static_cast<size_t>(count) * static_cast<size_t>(targetUnit));
    FUZZ_CHECK(converter.ConvertText(out.As<void>(), count, nullptr) == count);

    CExactBlock shortOut(static_cast<size_t>(count - 1) * static_cast<size_t>(targetUnit));
    if (count > 1) FUZZ_CHECK(converter.ConvertText(shortOut.As<void>(), count - 1, nullptr) == 0);
}

void FuzzMultiByteToWide(CInputReader& input) {
    const uint32_t codePage = PickCodePage(input);
    const bool terminated = (input.Byte() & 1) != 0;
    const size_t bytes = input.RestSize();
    // With length -1 the source runs through its terminating zero.
    CExactBlock source(bytes + (terminated ? 1 : 0));
    if (bytes > 0) std::memcpy(source.As<char>(), input.Rest(), bytes);
    if (terminated) source.As<char>()[bytes] = 0;
    const int length = terminated ? -1 : static_cast<int>(bytes);

    const int count = qor::platform::MultiByteToWideChar(codePage, 0, source.As<char>(), length,
                                                         nullptr, 0);
    FUZZ_CHECK(count >= 0);
    FUZZ_CHECK(qor::platform::MultiByteToWideChar(codePage, 0x8, source.As<char>(), length,
                                                  nullptr, 0) == 0);
    if (count == 0) return;
    CExactBlock out(static_cast<size_t>(count) * sizeof(WideChar));
    FUZZ_CHECK(qor::platform::MultiByteToWideChar(codePage, 0, source.As<char>(), length,
                                                  out.As<WideChar>(), count) == count);
    if (count > 1) {
        CExactBlock shortOut(static_cast<size_t>(count - 1) * sizeof(WideChar));
        FUZZ_CHECK(qor::platform::MultiByteToWideChar(codePage, 0, source.As<char>(), length,
                                                      shortOut.As<WideChar>(), count - 1) == 0);
    }
}

void FuzzWideToMultiByte(CInputReader& input) {
    const uint32_t codePage = PickCodePage(input);
    const bool terminated = (input.Byte() & 1) != 0;
    WideString text = qor::fuzz::DecodeUnits(input.Rest(), input.RestSize());
    if (terminated) text = text.substr(0, text.find(u'\0'));
    CExactBlock source((text.size() + (terminated ? 1 : 0)) * sizeof(WideChar));
    if (!text.empty()) std::memcpy(source.As<WideChar>(), text.data(), text.size() * sizeof(WideChar));
    if (terminated) source.As<WideChar>()[text.size()] = 0;
    const int length = terminated ? -1 : static_cast<int>(text.size());
    const bool refusesFlag =
        qor::TextConverter::IsNoDefaultCharCodePage(static_cast<int32_t>(codePage));

    int usedDefault = 0;
    int* flag = refusesFlag ? nullptr : &usedDefault;
    const int count = qor::platform::WideCharToMultiByte(codePage, 0, source.As<WideChar>(), length,
                                                         nullptr, 0, nullptr, flag);
    FUZZ_CHECK(count >= 0);
    if (count == 0) return;
    if (refusesFlag) {
        // A code page that takes no used-default-character flag refuses a
        // call that passes one.
        int ignored = 0;
        FUZZ_CHECK(qor::platform::WideCharToMultiByte(codePage, 0, source.As<WideChar>(), length,
                                                      nullptr, 0, nullptr, &ignored) == 0);
    }
    const int countedDefault = usedDefault;
    CExactBlock out(static_cast<size_t>(count));
    FUZZ_CHECK(qor::platform::WideCharToMultiByte(codePage, 0, source.As<WideChar>(), length,
                                                  out.As<char>(), count, nullptr, flag) == count);
    FUZZ_CHECK(usedDefault == countedDefault);
#if !defined(_WIN32)
    if (codePage == qor::platform::CP_UTF8 && !terminated) {
        // The vector blocks of either width and the unit loop give the
        // same bytes.
        CExactBlock portable(static_cast<size_t>(count));
        FUZZ_CHECK(qor::platform::Utf16ToUtf8Portable(source.As<WideChar>(), text.size(),
                                                      portable.As<unsigned char>(),
                                                      static_cast<size_t>(count)) == count);
        FUZZ_CHECK(std::memcmp(portable.As<char>(), out.As<char>(), static_cast<size_t>(count)) == 0);
        CExactBlock eight(static_cast<size_t>(count));
        FUZZ_CHECK(qor::platform::Utf16ToUtf8EightUnitBlocks(source.As<WideChar>(), text.size(),
                                                             eight.As<unsigned char>(),
                                                             static_cast<size_t>(count)) == count);
        FUZZ_CHECK(std::memcmp(eight.As<char>(), out.As<char>(), static_cast<size_t>(count)) == 0);
    }
#endif
    if (count > 1) {
        CExactBlock shortOut(static_cast<size_t>(count - 1));
        FUZZ_CHECK(qor::platform::WideCharToMultiByte(codePage, 0, source.As<WideChar>(), length,
                                                      shortOut.As<char>(), count - 1, nullptr,
                                                      flag) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInputReader input(data, size);
    switch (input.Byte() % 4) {
        case 0: FuzzUnescape(input); break;
        case 1: FuzzTextConverter(input); break;
        case 2: FuzzMultiByteToWide(input); break;
        default: FuzzWideToMultiByte(input); break;
    }
    return 0;
}
