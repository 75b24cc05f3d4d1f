// Whole documents read from and written to files through one TextFile.
#include "encoding/encoding_detection.h"
#include "encoding/text_file.h"

namespace qor {

namespace {

// The step's records follow the open's in the caller's log, and the mark
// kind found or written goes back into the caller's flags.
void FinishStep(TextFile& file, ResultLog* resultLog, uint32_t* flags) {
    file.fileFlags &= ~static_cast<uint32_t>(FILE_READ | FILE_WRITE | FILE_APPEND);
    if (resultLog != nullptr) *resultLog += file.fileLog;
    if (flags != nullptr) *flags = file.fileFlags;
}

}  // namespace

bool ReadDocumentFile(const WideChar* path, WideString& docText, ResultLog* resultLog,
                      uint32_t* flags) {
    // Write modes in the caller's flags must not turn a read into "wb",
    // which would empty the file.
    uint32_t given = flags != nullptr ? *flags : 0;
    TextFile file((given & ~static_cast<uint32_t>(FILE_WRITE | FILE_APPEND)) | FILE_READ);
    bool done = file.OpenTextFile(path);
    if (resultLog != nullptr) *resultLog = file.fileLog;
    docText.clear();
    if (!done) return false;
    // The whole rest of the file, after the mark.
    done = file.ReadConvertedText(docText, file.fileSize - file.filePos);
    // The text is in hand, so a failing close is only recorded.
    file.CloseTextFile();
    FinishStep(file, resultLog, flags);
    return done;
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

}  // namespace qor
