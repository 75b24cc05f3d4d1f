// SPDX-License-Identifier: MIT
// The reading steps' short cuts give what the general steps give: zero
// units found by a scan and removed from the first one on, UTF-8 converted
// in one pass, UTF-16 read straight into the text.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "encoding/temp_files.h"
#include "encoding/text_converter.h"
#include "encoding/text_file.h"
#include "engine/result_log.h"
#include "engine/xml_doc.h"
#include "runtime/number_text.h"

namespace {

using qor::WideString;

// Zero units removed one unit at a time, in order.
Bytes WithoutZeroUnits(const Bytes& bytes, size_t unitSize, int32_t* removed) {
    Bytes kept;
    *removed = 0;
    for (size_t i = 0; i + unitSize <= bytes.size(); i += unitSize) {
        bool zero = true;
        for (size_t b = 0; b < unitSize; ++b) zero = zero && bytes[i + b] == 0;
        if (zero) {
            ++*removed;
        } else {
            kept.insert(kept.end(), bytes.begin() + i, bytes.begin() + i + unitSize);
        }
    }
    return kept;
}

// Random bytes in which zero units are absent, rare or common.
Bytes RandomUnits(std::mt19937& random, size_t units, size_t unitSize) {
    const unsigned zeroEvery = std::array<unsigned, 4>{0, 3, 50, 1000}[random() % 4];
    Bytes bytes;
    for (size_t i = 0; i < units; ++i) {
        const bool zero = zeroEvery != 0 && random() % zeroEvery == 0;
        for (size_t b = 0; b < unitSize; ++b) {
            // Zero bytes inside a unit that is not zero as a whole, too.
            bytes.push_back(zero ? 0 : static_cast<unsigned char>(b == 0 ? 1 + random() % 255 : random() % 3));
        }
    }
    return bytes;
}

using TextFileReadPaths = TempFiles;

TEST_F(TextFileReadPaths, RemovesZeroUnitsAsOneUnitAtATimeDoes) {
    std::mt19937 random(8);
    for (int round = 0; round < 3000; ++round) {
        const size_t unitSize = std::array<size_t, 3>{1, 2, 4}[round % 3];
        const size_t units = round % 10 == 0 ? 2000 + random() % 200 : random() % 40;
        Bytes bytes = RandomUnits(random, units, unitSize);
        // Shuffle some units so that zero bytes also sit at odd places.
        for (size_t k = 0; k < bytes.size() / 8; ++k) std::swap(bytes[random() % bytes.size()], bytes[random() % bytes.size()]);
        int32_t expectedRemoved = 0;
        const Bytes expected = WithoutZeroUnits(bytes, unitSize, &expectedRemoved);
        SCOPED_TRACE(testing::Message() << "round " << round << ", unit " << unitSize << ", units " << units);
        const int32_t removed = qor::RemoveZeroUnits(bytes.data(), int32_t(units), int32_t(unitSize));
        ASSERT_EQ(removed, expectedRemoved);
        ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + (units - size_t(removed)) * unitSize), expected);
    }
}

// UTF-8 bytes of every kind: ASCII, well-formed sequences of two to four
// bytes, cut and stray continuation bytes, bytes never valid, zero bytes.
Bytes RandomUtf8(std::mt19937& random, size_t pieces) {
    static const std::vector<Bytes> shapes = {
        {0x3C}, {0x61}, {0x20, 0x62}, {0xC3, 0xA9}, {0xD0, 0x96}, {0xE3, 0x81, 0x82},
        {0xF0, 0x9F, 0x98, 0x80}, {0xE3, 0x81}, {0x80}, {0xBF, 0xBF}, {0xC0, 0xAF},
        {0xED, 0xA0, 0x80}, {0xF4, 0x90, 0x80, 0x80}, {0xFF}, {0xFE}, {0x00}, {0xF8, 0x88}};
    Bytes bytes;
    for (size_t i = 0; i < pieces; ++i) {
        if (random() % 3 == 0) {
            bytes.push_back(static_cast<unsigned char>(random() % 256));
        } else {
            const Bytes& shape = shapes[random() % shapes.size()];
            bytes.insert(bytes.end(), shape.begin(), shape.end());
        }
    }
    return bytes;
}

// The text and the "converted_to" length of counting first and converting
// second, with the buffers sized by the count.
WideString CountThenConvert(const qor::WideChar* encoding, const Bytes& bytes, int32_t* counted) {
    qor::TextConverter converter(encoding, bytes.data(), int32_t(bytes.size()));
    *counted = converter.ConvertText(nullptr, 0, QOR_TEXT("UTF-16"));
    WideString text(size_t(*counted) + 1, 0);
    const int32_t written = *counted > 0 ? converter.ConvertText(&text[0], *counted, nullptr) : 0;
    text.resize(size_t(written));
    return text;
}

WideString ReadRecord(const qor::WideChar* encoding, size_t length) {
    return QT("<read encoding=\"") + WideString(encoding) + QT("\" length=\"") +
           qor::FormatDecimal(int64_t(length)) + QT("\"/>");
}

WideString NullsRecord(int32_t removed) {
    return removed == 0 ? WideString()
                        : QT("<nulls_removed count=\"") + qor::FormatDecimal(removed) + QT("\"/>");
}

TEST_F(TextFileReadPaths, ConvertsByteFilesAsCountingFirstDoes) {
    // UTF-8 and the single- and double-byte code pages are converted in one
    // pass where the platform allows it; UTF-7 is counted first.
    const Bytes utf8Mark = {0xEF, 0xBB, 0xBF};
    const char* const declared[] = {"windows-1251", "Shift_JIS", "utf-7"};
    std::mt19937 random(1251);
    for (int round = 0; round < 400; ++round) {
        const bool utf8 = round % 4 == 0;
        const char* name = declared[round % 4 == 0 ? 0 : round % 4 - 1];
        const Bytes body = RandomUtf8(random, round % 25 == 0 ? 20000 : random() % 60);
        Bytes file = utf8 ? utf8Mark
                          : BytesOf(std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>");
        file.insert(file.end(), body.begin(), body.end());
        const size_t skipped = utf8 ? utf8Mark.size() : 0;
        int32_t removed = 0;
        const Bytes kept = WithoutZeroUnits(Bytes(file.begin() + skipped, file.end()), 1, &removed);
        const WideString declaredName(name, name + std::strlen(name));
        const qor::WideChar* encoding = utf8 ? QOR_TEXT("UTF-8") : declaredName.c_str();
        int32_t counted = 0;
        const WideString expected = CountThenConvert(encoding, kept, &counted);
        WideString log = (utf8 ? QT("<bom/>") : QT("")) + ReadRecord(encoding, file.size() - skipped);
        // Nothing after the mark is read as nothing, with no conversion.
        if (file.size() > skipped) {
            log += NullsRecord(removed) + QT("<converted_to encoding=\"UTF-16\" length=\"") +
                   qor::FormatDecimal(counted) + QT("\"/>");
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        WideString text = QT("left over");
        qor::ResultLog readLog;
        ASSERT_TRUE(qor::ReadDocumentFile(WriteFile("in.xml", file).c_str(), text, &readLog, nullptr));
        ASSERT_EQ(text, expected);
        ASSERT_EQ(readLog, log);
    }
}

TEST_F(TextFileReadPaths, ReadsUtf16FilesAsTheirUnitsWithoutZeros) {
    std::mt19937 random(16);
    for (int round = 0; round < 200; ++round) {
        const bool bigEndian = round % 2 == 1;
        Bytes file = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
        const Bytes body = RandomUnits(random, round % 20 == 0 ? 30000 : random() % 50, 2);
        file.insert(file.end(), body.begin(), body.end());
        // An odd last byte is read and left out.
        if (round % 3 == 0) file.push_back(0x41);
        int32_t removed = 0;
        const Bytes kept = WithoutZeroUnits(body, 2, &removed);
        WideString expected;
        for (size_t i = 0; i < kept.size(); i += 2) {
            expected.push_back(bigEndian ? qor::WideChar(kept[i] << 8 | kept[i + 1])
                                         : qor::WideChar(kept[i + 1] << 8 | kept[i]));
        }
        WideString log = QT("<bom/>") + ReadRecord(bigEndian ? QOR_TEXT("UTF-16BE") : QOR_TEXT("UTF-16LE"),
                                                   (file.size() - 2) / 2);
        if (file.size() > 2) log += NullsRecord(removed) + (bigEndian ? QT("<endian_swap/>") : QT(""));
        SCOPED_TRACE(testing::Message() << "round " << round);
        WideString text = QT("left over");
        qor::ResultLog readLog;
        ASSERT_TRUE(qor::ReadDocumentFile(WriteFile("in.xml", file).c_str(), text, &readLog, nullptr));
        ASSERT_EQ(text, expected);
        ASSERT_EQ(readLog, log);
    }
}

TEST_F(TextFileReadPaths, FindsZeroUnitsWhereverTheyLieInALargeFile) {
    // A large file is read and scanned in parts: a zero unit on either side
    // of any 64 KiB step, or only at the very end, is found and removed.
    std::vector<size_t> zeroAt = {size_t(-1)};
    for (size_t step = 1; step <= 9; ++step) {
        zeroAt.push_back(step * 65536 - 1);
        zeroAt.push_back(step * 65536);
    }
    const size_t bodyBytes = 9 * 65536 + 1001;
    zeroAt.push_back(bodyBytes - 1);
    for (size_t unitSize : {size_t(1), size_t(2)}) {
        const Bytes mark = unitSize == 1 ? Bytes{0xEF, 0xBB, 0xBF} : Bytes{0xFF, 0xFE};
        for (size_t at : zeroAt) {
            SCOPED_TRACE(testing::Message() << "unit " << unitSize << ", zero at byte " << at);
            Bytes body(bodyBytes);
            for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>('a' + i % 26);
            // For UTF-16 the unit that holds the byte is zero as a whole.
            if (at != size_t(-1)) {
                const size_t first = at / unitSize * unitSize;
                for (size_t b = 0; b < unitSize && first + b < body.size(); ++b) body[first + b] = 0;
            }
            Bytes file = mark;
            file.insert(file.end(), body.begin(), body.end());
            int32_t removed = 0;
            const Bytes kept = WithoutZeroUnits(body, unitSize, &removed);
            WideString text;
            qor::ResultLog log;
            qor::DocumentBytes raw;
            ASSERT_TRUE(qor::ReadDocumentFile(WriteFile("in.xml", file).c_str(), text, &log, nullptr, &raw));
            const WideString encoding = unitSize == 1 ? QT("UTF-8") : QT("UTF-16LE");
            EXPECT_EQ(log, QT("<bom/>") + ReadRecord(encoding.c_str(), bodyBytes / unitSize) + NullsRecord(removed));
            if (unitSize == 1) {
                ASSERT_TRUE(raw.bytes);
                EXPECT_EQ(Bytes(raw.bytes.get(), raw.bytes.get() + raw.length), kept);
            } else {
                WideString expected;
                for (size_t i = 0; i < kept.size(); i += 2) expected.push_back(qor::WideChar(kept[i + 1] << 8 | kept[i]));
                EXPECT_EQ(text, expected);
            }
        }
    }
}

}  // namespace
