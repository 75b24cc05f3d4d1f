// SPDX-License-Identifier: MIT
// Whole documents read from and written to files through one TextFile.
#include <algorithm>
#include <limits>

#include "encoding/encoding_detection.h"
#include "encoding/text_converter.h"
#include "encoding/text_file.h"
#include "platform/codepages/code_page_conversion.h"
#include "platform/errors/system_error.h"

namespace qor {

namespace {

// The step's records follow the open's in the caller's log, and the mark
// kind found or written goes back into the caller's flags.
void FinishStep(TextFile& file, ResultLog* resultLog, uint32_t* flags) {
    file.fileFlags &= ~static_cast<uint32_t>(FILE_READ | FILE_WRITE | FILE_APPEND);
    if (resultLog != nullptr) *resultLog += file.fileLog;
    if (flags != nullptr) *flags = file.fileFlags;
}

// path null: standard input.
bool ReadDocument(const WideChar* path, WideString& docText, ResultLog* resultLog,
                  uint32_t* flags, DocumentBytes* raw) {
    // Write modes in the caller's flags must not turn a read into "wb",
    // which would empty the file.
    uint32_t given = flags != nullptr ? *flags : 0;
    TextFile file((given & ~static_cast<uint32_t>(FILE_WRITE | FILE_APPEND)) | FILE_READ);
    bool done = file.OpenTextFile(path);
    if (resultLog != nullptr) *resultLog = file.fileLog;
    docText.clear();
    if (!done) return false;
    // The whole rest of the file, after the mark.
    done = file.ReadConvertedText(docText, file.fileSize - file.filePos, raw);
    // The text is in hand, so a failing close is only recorded.
    file.CloseTextFile();
    FinishStep(file, resultLog, flags);
    return done;
}

}  // namespace

bool ReadDocumentFile(const WideChar* path, WideString& docText, ResultLog* resultLog,
                      uint32_t* flags, DocumentBytes* raw) {
    return ReadDocument(path, docText, resultLog, flags, raw);
}

bool ReadDocumentInput(WideString& docText, ResultLog* resultLog, uint32_t* flags) {
    return ReadDocument(nullptr, docText, resultLog, flags, nullptr);
}

WideString FindEncodingWithoutConversion(const WideChar* path) {
    TextFile file(FILE_READ);
    if (!file.OpenTextFile(path)) return WideString();
    file.CloseTextFile();
    // No name settled means UTF-8 or the ANSI code page, which always convert.
    if (file.encodingName.empty() || HasConversion(file.encodingName.c_str())) return WideString();
    return file.encodingName;
}

bool WriteDocumentFile(const WideChar* path, const WideString& docText, ResultLog* resultLog,
                       uint32_t* flags) {
    TextFile file((flags != nullptr ? *flags : 0) | FILE_WRITE);
    bool done = file.OpenTextFile(path);
    if (resultLog != nullptr) *resultLog = file.fileLog;
    if (!done) return false;
    if (file.encodingName.empty() && !docText.empty()) {
        file.encodingName = FindDeclaredEncoding(docText.c_str());
        if (file.encodingName.empty()) file.encodingName = QOR_TEXT("UTF-8");
    }
    done = file.ConvertAndWriteText(docText, -1);
    // Buffered bytes reach the file only when it closes, so a failing close
    // means the file is incomplete and the write has failed; the new file
    // then never takes the old one's place.
    if (done) {
        done = file.CommitTextFile();
    } else {
        file.CloseTextFile();
    }
    FinishStep(file, resultLog, flags);
    return done;
}

namespace {

bool IsHighSurrogate(WideChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WideChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The most UTF-8 bytes one UTF-16 unit becomes (a pair of two becomes 4).
constexpr size_t UTF8_BYTES_PER_UNIT = 3;

// Pieces longer than this are converted in parts of it, so the room for
// the bytes stays small.
constexpr size_t PIECE_UNITS = 65536;

}  // namespace

CUtf8DocumentWriter::CUtf8DocumentWriter(ResultLog* resultLog, uint32_t* flags)
    : file((flags != nullptr ? *flags : 0) | FILE_WRITE), callerLog(resultLog), callerFlags(flags) {}

bool CUtf8DocumentWriter::Open(const WideChar* path) {
    bool opened = file.OpenTextFile(path);
    if (callerLog != nullptr) *callerLog = file.fileLog;
    file.fileLog.clear();
    file.encodingName = QOR_TEXT("UTF-8");
    return opened;
}

bool CUtf8DocumentWriter::Write(const WideChar* units, size_t count) {
    if (count == 0) return true;
    if (heldHalf != 0) {
        // The held half and what follows it, converted together when they
        // make a pair.
        const WideChar pair[2] = {heldHalf, units[0]};
        heldHalf = 0;
        const bool joined = IsLowSurrogate(units[0]);
        if (!WriteConverted(pair, joined ? 2 : 1)) return false;
        if (joined) {
            ++units;
            --count;
        }
    }
    if (count > 0 && IsHighSurrogate(units[count - 1])) {
        heldHalf = units[count - 1];
        --count;
    }
    while (count > 0) {
        size_t part = std::min(count, PIECE_UNITS);
        // A part that would end between the halves of a pair ends before it.
        if (part < count && part > 1 && IsHighSurrogate(units[part - 1])) --part;
        if (!WriteConverted(units, part)) return false;
        units += part;
        count -= part;
    }
    return true;
}

bool CUtf8DocumentWriter::WriteConverted(const WideChar* units, size_t count) {
    unitsTaken += static_cast<int64_t>(count);
    const size_t room = count * UTF8_BYTES_PER_UNIT;
    if (room > pieceRoom) {
        pieceBytes.reset(new unsigned char[room]);
        pieceRoom = room;
    }
    const int converted = platform::WideCharToMultiByte(
        platform::CP_UTF8, 0, units, static_cast<int>(count), reinterpret_cast<char*>(pieceBytes.get()),
        static_cast<int>(room), nullptr, nullptr);
    // A file must stay below the length 32 bits can hold; a conversion
    // that gives nothing has failed, as a block of no bytes does.
    if (converted <= 0 || bytesWritten + converted + file.filePos >= TEXT_FILE_SIZE_LIMIT) {
        platform::SetLastErrorReason(converted <= 0 ? platform::SYSTEM_ERROR_INVALID_PARAMETER
                                                    : platform::SYSTEM_ERROR_FILE_TOO_LARGE);
        AppendRecord(file.fileLog, RECORD_CONVERTED_FROM, QOR_TEXT("UTF-16"), ClampedUnits());
        return file.ReportFileError();
    }
    const size_t bytes = static_cast<size_t>(converted);
    if (file.stream.Write(pieceBytes.get(), bytes) != bytes) {
        AppendRecord(file.fileLog, RECORD_CONVERTED_FROM, QOR_TEXT("UTF-16"), ClampedUnits());
        return file.ReportFileError();
    }
    bytesWritten += converted;
    return true;
}

bool CUtf8DocumentWriter::Commit() {
    if (heldHalf != 0) {
        const WideChar half = heldHalf;
        heldHalf = 0;
        if (!WriteConverted(&half, 1)) {
            Abandon();
            return false;
        }
    }
    AppendRecord(file.fileLog, RECORD_CONVERTED_FROM, QOR_TEXT("UTF-16"), ClampedUnits());
    file.filePos += static_cast<int32_t>(bytesWritten);
    file.unitCount = static_cast<int32_t>(bytesWritten);
    AppendRecord(file.fileLog, RECORD_WRITE, file.encodingName.c_str(), file.unitCount);
    const bool done = file.CommitTextFile();
    Finish();
    return done;
}

void CUtf8DocumentWriter::Abandon() {
    file.CloseTextFile();
    Finish();
}

void CUtf8DocumentWriter::Finish() {
    FinishStep(file, callerLog, callerFlags);
    file.fileLog.clear();
}

int32_t CUtf8DocumentWriter::ClampedUnits() const {
    return static_cast<int32_t>(std::min<int64_t>(unitsTaken, std::numeric_limits<int32_t>::max()));
}

}  // namespace qor
