// SPDX-License-Identifier: MIT
// Document text read from and written to files, in the file's encoding,
// with byte-order marks and result records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/result_log.h"
#include "platform/files/file_stream.h"
#include "runtime/wide_string.h"

namespace qor {

struct ByteOrderMark;

// A file's bytes, zero bytes removed, when they are UTF-8 text or text in a
// code page that this platform decodes by a table of its own: `length`
// bytes at `bytes`, followed by one zero byte. codePage is CP_UTF8, or the
// code page the file's encoding name resolves to (see ConversionTable);
// encodingName is the name the read converts by.
struct DocumentBytes {
    std::unique_ptr<unsigned char[]> bytes;
    int32_t length = 0;
    uint32_t codePage = 0;
    WideString encodingName;
};

// What a read converts the bytes to, with the records of that step.
void DecodeDocumentBytes(const DocumentBytes& bytes, WideString& docText);

// Mode bits of a TextFile's flags, beside the BOM_* kinds of byte_order_marks.h.
enum : uint32_t {
    FILE_READ = 0x10,
    FILE_WRITE = 0x20,
    FILE_APPEND = 0x40,
};

// Files must be shorter than this, so that every length fits 32 bits.
constexpr int64_t TEXT_FILE_SIZE_LIMIT = 0x80000000LL;

// The probe of a file's first bytes for its mark and declaration.
constexpr int32_t TEXT_FILE_PROBE_BYTES = 1024;

// One file for one read or one write step. Every operation returns true on
// success and false on failure, with what it did in fileLog.
class TextFile {
public:
    explicit TextFile(uint32_t flags) : fileFlags(flags) {}

    // Opens the file by fileFlags (FILE_APPEND "ab"; FILE_WRITE a new file
    // that replaces it at CommitTextFile, see CFileStream::OpenReplacement;
    // else for reading, see CFileStream::OpenForReading), settles the mark,
    // the unit size and, when reading, the name the mark or the first
    // kilobyte gives. path: zero-terminated; null when reading means the
    // process's standard input.
    bool OpenTextFile(const WideChar* path);
    // Reads the next chunkBytes bytes and turns them into docText (UTF-16),
    // replaced. With raw given, bytes in UTF-8 or in a table code page are
    // not converted: they go to *raw instead, and docText stays empty.
    bool ReadConvertedText(WideString& docText, int32_t chunkBytes, DocumentBytes* raw = nullptr);
    // Reads chunkBytes bytes into buffer (room for them), removes zero units
    // and puts big-endian units in machine order; unitCount tells what is
    // left.
    bool ReadTextChunk(unsigned char* buffer, int32_t chunkBytes);
    // Writes count units of docText (-1: all of it) in encodingName.
    bool ConvertAndWriteText(const WideString& docText, int32_t count);
    // Writes count units of unitSize bytes from units (not changed); they
    // become unitCount.
    bool WriteTextChunk(const void* units, int32_t count);
    // Records the last error as "file_error"; returns false.
    bool ReportFileError();
    // Closes the stream; a failing close is reported. True when it closed.
    // A new file opened for FILE_WRITE is removed, the old one kept.
    bool CloseTextFile();
    // Closes the stream and puts a new file opened for FILE_WRITE in the old
    // one's place; a failing close or rename is reported. True when done.
    bool CommitTextFile();

    platform::CFileStream stream;
    uint32_t fileFlags;
    int32_t fileSize = 0;
    int32_t filePos = 0;
    int32_t unitSize = 1;
    int32_t unitCount = 0;  // units in the block last read or written
    ResultLog fileLog;
    WideString encodingName;

private:
    bool TakeFileSize(bool rewind);
    bool ProbeForReading(int32_t& markLength);
    bool WriteMark(int32_t& markLength);

    // The mark a write was settled by: it alone decides the unit and the
    // byte order of what is written, whatever other kinds the flags hold.
    const ByteOrderMark* writeMark = nullptr;
};

// Moves the units of unitSize bytes that are not all zero down over the
// zero ones, in order, in the units at bytes; returns how many were removed.
int32_t RemoveZeroUnits(unsigned char* bytes, int32_t units, int32_t unitSize);

// Replaces docText by the text of the file at path (UTF-16 path, not null).
// resultLog (or null) is replaced by the records of the call. flags (or
// null) is read on entry and, when the file could be opened, set to the
// mark kind found. False when the file cannot be opened or read. With raw
// given, a text in UTF-8 or in a table code page is left as its bytes there
// (docText empty), for a reader that takes them as they are;
// DecodeDocumentBytes gives docText.
bool ReadDocumentFile(const WideChar* path, WideString& docText, ResultLog* resultLog,
                      uint32_t* flags, DocumentBytes* raw = nullptr);

// ReadDocumentFile of the process's standard input (a pipe or a terminal
// too), with the same records; "file_error" when it cannot be read or holds
// 2^31 bytes or more.
bool ReadDocumentInput(WideString& docText, ResultLog* resultLog, uint32_t* flags);

// The encoding that a read of the file at path settles on by its mark or
// first kilobyte, when that encoding has no conversion here (see
// HasConversion), so that the file reads as an empty text; empty otherwise,
// and when the file cannot be opened.
WideString FindEncodingWithoutConversion(const WideChar* path);

// Writes docText to the file at path in the encoding that the mark kind in
// flags, else the text's declaration, else UTF-8 gives. The text goes into
// a new file that takes the place of the old one (of the file a link at
// path leads to) only when all of it was written, so on failure an existing
// file is as it was; FILE_APPEND in flags writes at the file's end instead.
// resultLog and flags as for reading. False on any failed step.
bool WriteDocumentFile(const WideChar* path, const WideString& docText, ResultLog* resultLog,
                       uint32_t* flags);

// A document text written to a file in pieces as it is made, as
// WriteDocumentFile writes a whole text that declares UTF-8 with flags that
// name no mark: UTF-8 without a mark, into a new file that takes the old
// one's place only when all of it is written (Commit), with the same
// records. Each piece is converted and written at once, so the whole text
// never exists in either form. A writer that ends without Commit leaves
// the old file as it was.
class CUtf8DocumentWriter {
public:
    // resultLog (or null) is replaced by the records of the save; flags (or
    // null) is read by Open, which must find no mark kind in it, and is set
    // as WriteDocumentFile sets it.
    CUtf8DocumentWriter(ResultLog* resultLog, uint32_t* flags);
    CUtf8DocumentWriter(const CUtf8DocumentWriter&) = delete;
    CUtf8DocumentWriter& operator=(const CUtf8DocumentWriter&) = delete;

    // Opens the new file for path (zero-terminated, not null).
    bool Open(const WideChar* path);
    // Converts and writes count units that follow those written before. A
    // surrogate pair cut between two pieces is written whole.
    bool Write(const WideChar* units, size_t count);
    // Puts the file in the old one's place. False on any failed step.
    bool Commit();
    // Removes the new file; the old one stays.
    void Abandon();

private:
    bool WriteConverted(const WideChar* units, size_t count);
    void Finish();
    int32_t ClampedUnits() const;

    TextFile file;
    ResultLog* callerLog;
    uint32_t* callerFlags;
    std::unique_ptr<unsigned char[]> pieceBytes;  // room for one converted piece
    size_t pieceRoom = 0;
    int64_t unitsTaken = 0;    // UTF-16 units taken
    int64_t bytesWritten = 0;  // bytes written
    WideChar heldHalf = 0;     // a high surrogate that ended the last piece
};

}  // namespace qor
