// SPDX-License-Identifier: MIT
// TextFile: opening with the byte-order mark, reading and writing one block,
// and the records of each step.
#include "encoding/text_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoding/byte_order_marks.h"
#include "encoding/code_page_lookup.h"
#include "encoding/encoding_detection.h"
#include "encoding/text_converter.h"
#include "platform/codepages/code_page_conversion.h"
#include "platform/errors/system_error.h"

namespace qor {

namespace {

constexpr uint32_t BOM_KINDS = BOM_UTF16LE | BOM_UTF8 | BOM_UTF16BE;

bool IsWriting(uint32_t flags) { return (flags & (FILE_WRITE | FILE_APPEND)) != 0; }

// A file is read in pieces of this size: large enough that the calls cost
// little beside the copy, small enough to stay in the cache meanwhile.
constexpr int32_t READ_PIECE_BYTES = 256 << 10;

bool IsZeroUnit(const unsigned char* unit, int32_t unitSize) {
    for (int32_t b = 0; b < unitSize; ++b) {
        if (unit[b] != 0) return false;
    }
    return true;
}

// The index of the first unit whose bytes are all zero, or units when there
// is none. A text file holds none as a rule, so this one pass is all that
// most reads cost: memchr for bytes, sixteen 16-bit units a step otherwise.
int32_t FirstZeroUnit(const unsigned char* bytes, int32_t units, int32_t unitSize) {
    // An empty block may come with a null pointer, which memchr must not see.
    if (units <= 0) return units;
    if (unitSize == 1) {
        const void* zero = std::memchr(bytes, 0, static_cast<size_t>(units));
        return zero == nullptr ? units
                               : static_cast<int32_t>(static_cast<const unsigned char*>(zero) - bytes);
    }
    int32_t i = 0;
#if defined(__SSE2__)
    if (unitSize == 2) {
        // Sixteen units a step; the step that holds a zero one is looked at
        // again below, unit by unit.
        const __m128i zero = _mm_setzero_si128();
        for (; units - i >= 16; i += 16) {
            const unsigned char* at = bytes + static_cast<size_t>(i) * 2;
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
            if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero))) != 0) {
                break;
            }
        }
    }
#endif
    if (unitSize == 2) {
        // Nonzero exactly when one of the word's four lanes is zero.
        constexpr uint64_t LANE_ONES = 0x0001000100010001ull;
        constexpr uint64_t LANE_HIGHS = 0x8000800080008000ull;
        for (; units - i >= 4; i += 4) {
            uint64_t word;
            std::memcpy(&word, bytes + static_cast<size_t>(i) * 2, sizeof word);
            if (((word - LANE_ONES) & ~word & LANE_HIGHS) != 0) break;
        }
    }
    for (; i < units; ++i) {
        if (IsZeroUnit(bytes + static_cast<size_t>(i) * unitSize, unitSize)) return i;
    }
    return units;
}

// The text is made in room sized by the bytes read, which holds far more
// than it needs when many bytes make one unit; the rest is given back.
void FitText(WideString& text) {
    if (text.capacity() - text.size() > text.size() / 64) text.shrink_to_fit();
}

void SwapUnitBytes(unsigned char* bytes, int32_t units) {
    for (int32_t i = 0; i < units; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

}  // namespace

int32_t RemoveZeroUnits(unsigned char* bytes, int32_t units, int32_t unitSize) {
    const int32_t first = FirstZeroUnit(bytes, units, unitSize);
    if (first == units) return 0;
    if (unitSize == 1) {
        const unsigned char* end = std::remove(bytes + first, bytes + units, 0);
        return units - static_cast<int32_t>(end - bytes);
    }
    int32_t kept = first;
    for (int32_t i = first + 1; i < units; ++i) {
        const unsigned char* unit = bytes + static_cast<size_t>(i) * unitSize;
        if (IsZeroUnit(unit, unitSize)) continue;
        unsigned char* to = bytes + static_cast<size_t>(kept) * unitSize;
        for (int32_t b = 0; b < unitSize; ++b) to[b] = unit[b];
        ++kept;
    }
    return units - kept;
}

bool TextFile::ReportFileError() {
    int32_t code = platform::LastErrorCode();
    WideString message = platform::ErrorMessageText(code);
    size_t lineEnd = message.find_first_of(QOR_TEXT("\r\n"));
    if (lineEnd != WideString::npos) message.resize(lineEnd);
    AppendRecord(fileLog, RECORD_FILE_ERROR, message.c_str(), code);
    return false;
}

bool TextFile::CloseTextFile() {
    if (stream.Close()) return true;
    return ReportFileError();
}

bool TextFile::CommitTextFile() {
    if (stream.CommitReplacement()) return true;
    return ReportFileError();
}

// Appending writes in place; a whole new text goes into a new file that
// takes the old one's place only once it is complete (CommitTextFile).
bool TextFile::OpenTextFile(const WideChar* path) {
    fileLog.clear();
    const int64_t most = TEXT_FILE_SIZE_LIMIT - 1;
    bool opened = (fileFlags & FILE_APPEND) != 0  ? stream.Open(path, "ab")
                  : (fileFlags & FILE_WRITE) != 0 ? stream.OpenReplacement(path)
                  : path == nullptr               ? stream.OpenStandardInput(most)
                                                  : stream.OpenForReading(path, most);
    if (!opened) return ReportFileError();
    unitSize = 1;
    int32_t markLength = 0;
    if (!IsWriting(fileFlags)) {
        if (!TakeFileSize(true) || !ProbeForReading(markLength)) return false;
    } else {
        if ((fileFlags & FILE_APPEND) != 0 && !TakeFileSize(false)) return false;
        if (!WriteMark(markLength)) return false;
    }
    filePos = (fileFlags & FILE_APPEND) != 0 ? fileSize : markLength;
    if (markLength != 0) AppendRecord(fileLog, RECORD_BOM);
    return true;
}

// The length by seeking to the end; rewound to the start for reading, left
// at the end for appending. Every length is 32 bits, so a file of 2^31
// bytes or more is refused here, before any of it is read.
bool TextFile::TakeFileSize(bool rewind) {
    int64_t size = stream.Seek(0, platform::STREAM_FROM_END) ? stream.Tell() : -1;
    bool taken = size >= 0 && (!rewind || stream.Seek(0, platform::STREAM_FROM_START));
    if (taken && size >= TEXT_FILE_SIZE_LIMIT) {
        platform::SetLastErrorReason(platform::SYSTEM_ERROR_FILE_TOO_LARGE);
        taken = false;
    }
    if (!taken) {
        ReportFileError();
        stream.Close();
        return false;
    }
    fileSize = static_cast<int32_t>(size);
    return true;
}

// The first kilobyte settles the mark or, without one, the declared name.
bool TextFile::ProbeForReading(int32_t& markLength) {
    if (fileSize == 0) return true;
    int32_t probeBytes = std::min(fileSize, TEXT_FILE_PROBE_BYTES);
    std::unique_ptr<unsigned char[]> probe(new unsigned char[probeBytes]);
    if (stream.Read(probe.get(), probeBytes) != static_cast<size_t>(probeBytes)) {
        ReportFileError();
        stream.Close();
        return false;
    }
    fileFlags &= ~BOM_KINDS;
    const ByteOrderMark* mark = MatchByteOrderMark(probe.get(), probeBytes);
    if (mark != nullptr) {
        fileFlags |= mark->flag;
        unitSize = mark->unitSize;
        encodingName = mark->encodingName;
        markLength = mark->length;
    }
    if (probeBytes > markLength && !stream.Seek(markLength, platform::STREAM_FROM_START)) {
        ReportFileError();
        stream.Close();
        return false;
    }
    if (mark == nullptr) encodingName = FindEncodingOfProbe(probe.get(), probeBytes);
    return true;
}

// A mark kind in the flags names the encoding and the unit; its bytes are
// written only at the start of the file, so appending writes none.
bool TextFile::WriteMark(int32_t& markLength) {
    writeMark = ByteOrderMarkForFlags(fileFlags);
    if (writeMark == nullptr) return true;
    unitSize = writeMark->unitSize;
    encodingName = writeMark->encodingName;
    if (fileSize != 0) return true;
    size_t length = static_cast<size_t>(writeMark->length);
    if (stream.Write(writeMark->bytes, length) != length) {
        ReportFileError();
        stream.Close();
        return false;
    }
    markLength = writeMark->length;
    return true;
}

namespace {

// The bytes of a byte code page (UTF-8 included) as UTF-16.
int32_t ConvertBytes(const WideChar* sourceName, const unsigned char* bytes, int32_t count,
                     WideString& docText) {
    TextConverter converter(sourceName, bytes, count);
    int32_t counted = 0;
    int32_t sourcePage = LookupCodePageOrAnsi(sourceName);
    if (count > 0 && platform::DecodesWithinByteCount(static_cast<uint32_t>(sourcePage))) {
        // No more UTF-16 units than bytes (UTF-8, single- and double-byte
        // code pages), so one pass into that much room yields the text and
        // its count at once.
        docText.resize(static_cast<size_t>(count));
        counted = converter.ConvertText(&docText[0], count, QOR_TEXT("UTF-16"));
    }
    if (counted == 0) {
        counted = converter.ConvertText(nullptr, 0, QOR_TEXT("UTF-16"));
        docText.resize(static_cast<size_t>(counted));
        int32_t written = counted > 0 ? converter.ConvertText(&docText[0], counted, nullptr) : 0;
        docText.resize(static_cast<size_t>(written));
    } else {
        docText.resize(static_cast<size_t>(counted));
    }
    return counted;
}

}  // namespace

void DecodeDocumentBytes(const DocumentBytes& bytes, WideString& docText) {
    ConvertBytes(bytes.encodingName.c_str(), bytes.bytes.get(), bytes.length, docText);
    FitText(docText);
}

bool TextFile::ReadConvertedText(WideString& docText, int32_t chunkBytes, DocumentBytes* raw) {
    fileLog.clear();
    if (chunkBytes == 0) {
        AppendRecord(fileLog, RECORD_READ, encodingName.c_str(), 0);
        return true;
    }
    if ((fileFlags & (BOM_UTF16LE | BOM_UTF16BE)) != 0) {
        // The units are the text already: they are read straight into it
        // (room for an odd last byte included).
        docText.resize(static_cast<size_t>(chunkBytes) / 2 + 1);
        if (!ReadTextChunk(reinterpret_cast<unsigned char*>(&docText[0]), chunkBytes)) {
            docText.clear();
            return false;
        }
        docText.resize(static_cast<size_t>(unitCount));
        FitText(docText);
        return true;
    }
    // One byte more, for the zero a reader of the bytes ends at.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<size_t>(chunkBytes) + 1]);
    if (!ReadTextChunk(bytes.get(), chunkBytes)) return false;
    bytes[static_cast<size_t>(unitCount)] = 0;
    if (encodingName.empty()) {
        if (DetectUtf8(bytes.get(), unitCount)) {
            encodingName = QOR_TEXT("UTF-8");
            UpdateRecord(fileLog, RECORD_READ, encodingName.c_str());
        }
        AppendRecord(fileLog, RECORD_UTF8_DETECTION);
    }
    // A declared UTF-16 or UTF-32 name cannot describe these bytes: its
    // declaration was found in their UTF-8 reading, with no zero before it,
    // and the zero bytes are gone by now. They are read as that UTF-8 text.
    const WideChar* sourceName = encodingName.c_str();
    if (CodeUnitBytes(LookupCodePage(sourceName)) > 1) sourceName = QOR_TEXT("UTF-8");
    const uint32_t sourcePage = static_cast<uint32_t>(LookupCodePageOrAnsi(sourceName));
    if (raw != nullptr &&
        (sourcePage == platform::CP_UTF8 || platform::ConversionTable(sourcePage) != nullptr)) {
        raw->bytes = std::move(bytes);
        raw->length = unitCount;
        raw->codePage = sourcePage;
        raw->encodingName = sourceName;
        return true;
    }
    const int32_t counted = ConvertBytes(sourceName, bytes.get(), unitCount, docText);
    bytes.reset();
    FitText(docText);
    AppendRecord(fileLog, RECORD_CONVERTED_TO, QOR_TEXT("UTF-16"), counted);
    return true;
}

bool TextFile::ReadTextChunk(unsigned char* buffer, int32_t chunkBytes) {
    // Each piece is looked at for a zero unit as soon as it is read, while
    // it is still in the cache, instead of in a second pass over the whole.
    // Pieces are a multiple of every unit size, so no unit spans two.
    int32_t firstZero = -1;
    for (int32_t done = 0; done < chunkBytes;) {
        const int32_t piece = std::min(chunkBytes - done, READ_PIECE_BYTES);
        if (stream.Read(buffer + done, static_cast<size_t>(piece)) != static_cast<size_t>(piece)) {
            return ReportFileError();
        }
        if (firstZero < 0) {
            const int32_t from = done / unitSize;
            const int32_t units = (done + piece) / unitSize - from;
            const int32_t zero = FirstZeroUnit(buffer + static_cast<size_t>(from) * unitSize, units, unitSize);
            if (zero < units) firstZero = from + zero;
        }
        done += piece;
    }
    // An odd last byte of a UTF-16 file is read and left out.
    unitCount = chunkBytes / unitSize;
    filePos += chunkBytes;
    AppendRecord(fileLog, RECORD_READ, encodingName.c_str(), unitCount);
    if (firstZero >= 0) {
        // The units before the first zero one stay where they are.
        const int32_t removed = RemoveZeroUnits(buffer + static_cast<size_t>(firstZero) * unitSize,
                                                unitCount - firstZero, unitSize);
        AppendRecord(fileLog, RECORD_NULLS_REMOVED, nullptr, removed);
        unitCount -= removed;
    }
    if (unitSize > 1 && (fileFlags & BOM_UTF16BE) != 0) {
        SwapUnitBytes(buffer, unitCount);
        AppendRecord(fileLog, RECORD_ENDIAN_SWAP);
    }
    return true;
}

bool TextFile::ConvertAndWriteText(const WideString& docText, int32_t count) {
    fileLog.clear();
    size_t n = count < 0 ? docText.size() : std::min(docText.size(), static_cast<size_t>(count));
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        platform::SetLastErrorReason(platform::SYSTEM_ERROR_FILE_TOO_LARGE);
        return ReportFileError();
    }
    int32_t units = static_cast<int32_t>(n);
    if (units == 0) {
        AppendRecord(fileLog, RECORD_WRITE, encodingName.c_str(), 0);
        return true;
    }
    if (writeMark != nullptr && writeMark->unitSize == 2) {
        return WriteTextChunk(docText.data(), units);
    }
    TextConverter converter(QOR_TEXT("UTF-16"), docText.data(), units);
    int32_t counted = converter.ConvertText(nullptr, 0, encodingName.c_str());
    // A UTF-16 or UTF-32 name without a mark writes units of its own width.
    unitSize = CodeUnitBytes(LookupCodePageOrAnsi(encodingName.c_str()));
    std::unique_ptr<unsigned char[]> bytes(
        new unsigned char[static_cast<size_t>(counted) * static_cast<size_t>(unitSize) + 1]);
    // A write that gives other than the count leaves the block unfilled: it
    // must not reach the file, and fails as a conversion to nothing does.
    if (counted > 0 && converter.ConvertText(bytes.get(), counted, nullptr) != counted) counted = 0;
    AppendRecord(fileLog, RECORD_CONVERTED_FROM, QOR_TEXT("UTF-16"), units);
    if (converter.lossFlag != 0) {
        AppendRecord(fileLog, RECORD_CONVERSION_LOSS);
    }
    return WriteTextChunk(bytes.get(), counted);
}

bool TextFile::WriteTextChunk(const void* units, int32_t count) {
    unitCount = count;
    int64_t bytes = static_cast<int64_t>(unitCount) * unitSize;
    if (bytes + filePos >= TEXT_FILE_SIZE_LIMIT) {
        platform::SetLastErrorReason(platform::SYSTEM_ERROR_FILE_TOO_LARGE);
        return ReportFileError();
    }
    const int32_t chunkBytes = static_cast<int32_t>(bytes);
    const void* data = units;
    std::unique_ptr<unsigned char[]> swapped;
    if (writeMark != nullptr && writeMark->flag == BOM_UTF16BE) {
        // The document's own text is never changed: the swap is of a copy.
        swapped.reset(new unsigned char[static_cast<size_t>(chunkBytes)]);
        std::memcpy(swapped.get(), units, static_cast<size_t>(chunkBytes));
        SwapUnitBytes(swapped.get(), unitCount);
        AppendRecord(fileLog, RECORD_ENDIAN_SWAP);
        data = swapped.get();
    }
    // A block of no bytes is a failed write: a text that converts to nothing
    // must not pass for a written file.
    if (chunkBytes == 0) {
        platform::SetLastErrorReason(platform::SYSTEM_ERROR_INVALID_PARAMETER);
        return ReportFileError();
    }
    if (stream.Write(data, static_cast<size_t>(chunkBytes)) != static_cast<size_t>(chunkBytes)) {
        return ReportFileError();
    }
    filePos += chunkBytes;
    AppendRecord(fileLog, RECORD_WRITE, encodingName.c_str(), unitCount);
    return true;
}

}  // namespace qor
