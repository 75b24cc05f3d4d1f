// SPDX-License-Identifier: MIT
// Files with no size to seek to (pipes, devices, files of /proc) are read to
// their end, as cat reads them, within the reader's limit; a file with a
// size is read by it, as before.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "common/scratch_files.h"
#include "platform/errors/system_error.h"
#include "platform/files/file_stream.h"
#include "platform/files/win32_file.h"

#if defined(_WIN32)
#include "platform/windows/windows_api.h"
#else
#include <sys/stat.h>

#include "common/written_pipe.h"
#endif

namespace {

namespace fs = std::filesystem;
using qor::platform::CFileStream;
using qor::platform::CWin32File;

// The paths here are ASCII.
qor::WideString Wide(const std::string& path) { return qor::WideString(path.begin(), path.end()); }

// Everything a stream opened by OpenForReading gives, read as a file is:
// its length by seeking to the end, then its bytes from the start.
bool ReadByStream(const std::string& path, int64_t limit, std::string& bytes) {
    // The result is true only if the length told by seeking equals the bytes then read, and the
    // close succeeds too. If the open or a seek fails, the caller's bytes keep their old content.
    CFileStream stream;
    if (!stream.OpenForReading(Wide(path).c_str(), limit)) {
        return false;
    }
    if (!stream.Seek(0, qor::platform::STREAM_FROM_END)) return false;
    const int64_t size = stream.Tell();
    if (size < 0 || !stream.Seek(0, qor::platform::STREAM_FROM_START)) return false;
    // A size of 0 clears what the caller had in bytes; the read below then asks for nothing and
    // must return 0.
    bytes.assign(static_cast<size_t>(size), '\0');
    return stream.Read(&bytes[0], bytes.size()) == bytes.size() && stream.Close();
}

// As the encrypted form's reader does it: the size, and for none, reads
// until one comes back short.
bool ReadByHandle(const std::string& path, std::string& bytes) {
    CWin32File file;
    if (!file.OpenExistingForReading(Wide(path).c_str())) {
        return false;
    }
    uint64_t size = 0;
    // This reader covers just the files that report size 0. The query itself must succeed on them,
    // pipes included, and a file with a size is refused.
    if (!file.QuerySize(&size) || size != 0) return false;
    bytes.clear();
    char block[1000];
    for (;;) {
        uint32_t got = 0;
        if (!file.Read(block, sizeof block, &got)) return false;
        bytes.append(block, got);
        // A short block is taken as the end, so Read has to fill the block while more is to come,
        // even where a pipe hands out its bytes in smaller pieces. Content of exactly 1000 bytes
        // takes a second read, which gets 0.
        if (got < sizeof block) return file.Close();
    }
}

// At least 300000 bytes, so many blocks of ReadByHandle and more than a Linux pipe holds by
// default, yet below the 1 MiB limit the tests pass. The numbered elements make a lost, repeated
// or swapped block show in the comparison.
std::string LongContent() {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += "<e n=\"" + std::to_string(i) + "\"/>\n";
    return text;
}

// Whatever a stream read whole is gone once it closes or opens again: a
// stream that kept it would read those bytes in place of the next file's.
TEST(ReadWholeStream, LetsGoOfItsInputOnCloseAndOnOpen) {
    const fs::path dir = MakeScratchFolder("qor-unsized");
    const std::string empty = (dir / "empty").string();
    const std::string full = (dir / "full").string();
    std::ofstream(empty, std::ios::binary).close();
    std::ofstream(full, std::ios::binary) << "<a/>";

    CFileStream stream;
    ASSERT_TRUE(stream.OpenForReading(Wide(empty).c_str(), 100));
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
    // This time there is no Close before the next Open, so Open itself has to drop the earlier
    // input.
    ASSERT_TRUE(stream.OpenForReading(Wide(empty).c_str(), 100));
    ASSERT_TRUE(stream.Open(Wide(full).c_str(), "rb"));
    // Twice the room needed: the count shows that reading stops after 4 bytes, and the zeros left
    // behind end the string for the comparison.
    char bytes[8] = {};
    EXPECT_EQ(stream.Read(bytes, sizeof bytes), 4u);
    EXPECT_STREQ(bytes, "<a/>");
    EXPECT_TRUE(stream.Close());
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(dir, ignored);
}

#if !defined(_WIN32)

class UnsizedFile : public ScratchFolderTest {
protected:
    UnsizedFile() : ScratchFolderTest("qor-unsized") {}

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(UnsizedFile, PipesAreReadToTheirEndByBothReaders) {
    const std::string shortText = "<a>pipe</a>";
    const std::string longText = LongContent();
    for (bool named : {false, true}) {
        for (const std::string* content : {&shortText, &longText}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + ", " +
                         std::to_string(content->size()) + " bytes");
            // Gives both kinds of pipe one type, so the checks below are the same for each. The
            // name matters only for a named pipe.
            auto make = [&](const std::string& name) {
                return named ? std::make_unique<CWrittenPipe>(PathOf(name), *content)
                             : std::make_unique<CWrittenPipe>(*content);
            };
            std::string bytes;
            auto pipe = make("by-stream");
            ASSERT_TRUE(pipe->ok());
            EXPECT_TRUE(ReadByStream(pipe->path(), 1 << 20, bytes));
            // Compared inside EXPECT_TRUE so that a failure prints the size instead of 300000
            // bytes of text.
            EXPECT_TRUE(bytes == *content) << bytes.size() << " bytes";
            // The new pipe is made before the assignment destroys the old one, so both exist for a
            // moment and need different names.
            pipe = make("by-handle");
            ASSERT_TRUE(pipe->ok());
            EXPECT_TRUE(ReadByHandle(pipe->path(), bytes));
            EXPECT_TRUE(bytes == *content) << bytes.size() << " bytes";
            pipe.reset();
            // The next content uses the same names again. For unnamed pipes there is nothing to
            // remove, and remove just returns false.
            fs::remove(PathOf("by-stream"));
            fs::remove(PathOf("by-handle"));
        }
    }
}

TEST_F(UnsizedFile, AFileOfProcIsReadWhole) {
    const std::string path = "/proc/version";
    struct stat info;
    // The test needs a file whose reported size is 0 though it has content; where /proc/version is
    // not like that, it proves nothing and is skipped.
    if (::stat(path.c_str(), &info) != 0 || info.st_size != 0) GTEST_SKIP() << "no /proc/version of size 0";
    const std::string expected = ReadWholeFile(path);
    ASSERT_FALSE(expected.empty());
    std::string bytes;
    EXPECT_TRUE(ReadByStream(path, 1 << 20, bytes));
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(ReadByHandle(path, bytes));
    EXPECT_EQ(bytes, expected);
}

TEST_F(UnsizedFile, AnEmptyFileStaysEmpty) {
    std::ofstream(PathOf("empty")).close();
    // The old content shows that a reader which finds nothing still empties the caller's string.
    std::string bytes = "left over";
    EXPECT_TRUE(ReadByStream(PathOf("empty"), 1 << 20, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(ReadByHandle(PathOf("empty"), bytes));
    EXPECT_EQ(bytes, "");
}

// A plain blocking open of a FIFO waits until a writer comes, so a reader that opened it that way
// would hang here instead of failing.
TEST_F(UnsizedFile, ANamedPipeWithoutAWriterReadsAsEmptyAtOnce) {
    ASSERT_EQ(::mkfifo(PathOf("idle").c_str(), 0600), 0);
    std::string bytes = "left over";
    EXPECT_TRUE(ReadByStream(PathOf("idle"), 1 << 20, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(ReadByHandle(PathOf("idle"), bytes));
    EXPECT_EQ(bytes, "");
}

TEST_F(UnsizedFile, MoreThanTheLimitIsRefusedOneBytePastIt) {
    const int64_t tooLarge = qor::platform::ErrorCodeFor(qor::platform::SYSTEM_ERROR_FILE_TOO_LARGE);
    std::string bytes;
    {
        CWrittenPipe pipe("0123456789");
        // Exactly as many bytes as the limit are still accepted.
        EXPECT_TRUE(ReadByStream(pipe.path(), 10, bytes));
        EXPECT_EQ(bytes, "0123456789");
    }
    {
        CWrittenPipe pipe(LongContent());
        EXPECT_FALSE(ReadByStream(pipe.path(), 10, bytes));
        // Looked at before ReadRest, whose own system calls could change the error.
        EXPECT_EQ(qor::platform::LastErrorCode(), tooLarge);
        const std::string rest = pipe.ReadRest();
        // The reader needs the 11th byte to tell a file over the limit from one that just reaches
        // it. Those 11 bytes are gone from the pipe, and the rest must start at offset 11.
        EXPECT_EQ(rest.size() + 11, LongContent().size()) << "no more than one byte past the limit is read";
        EXPECT_TRUE(rest == LongContent().substr(11));
    }
    // A device without an end is read no further than that either.
    EXPECT_FALSE(ReadByStream("/dev/zero", 1000, bytes));
    // The device gives zeros without end, so reaching this line at all shows that reading stopped.
    EXPECT_EQ(qor::platform::LastErrorCode(), tooLarge);
}

// POSIX lets a directory be opened for reading, so each reader has to notice it and report EISDIR
// at the open, not at the first read.
TEST_F(UnsizedFile, ADirectoryIsRefusedByBothReaders) {
    CFileStream stream;
    const qor::WideString wideDir = Wide(dir.string());
    EXPECT_FALSE(stream.OpenForReading(wideDir.c_str(), 10));
    EXPECT_EQ(qor::platform::LastErrorCode(), EISDIR);
    CWin32File file;
    EXPECT_FALSE(file.OpenExistingForReading(wideDir.c_str()));
    EXPECT_EQ(qor::platform::LastErrorCode(), EISDIR);
}

#else

// A named pipe whose server thread writes content and closes it once the
// reader has taken every byte.
class CPipeServer {
public:
    // The pipe exists before the constructor returns, so a reader can open path() at once, whether
    // or not the thread has started waiting. It allows a single instance and serves one reader, so
    // each read needs a server of its own.
    CPipeServer(const std::string& name, std::string content)
        : pipePath("\\\\.\\pipe\\" + name), writtenContent(std::move(content)) {
        const std::wstring wide(pipePath.begin(), pipePath.end());
        pipe = ::CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return;
        writer = std::thread([this] {
            // ERROR_PIPE_CONNECTED means the reader came between the creation and this call, which
            // is as good as a connection. After any other error the handle stays open for the
            // destructor to close.
            if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
            for (size_t at = 0; at < writtenContent.size();) {
                DWORD put = 0;
                const DWORD piece = static_cast<DWORD>(std::min<size_t>(4096, writtenContent.size() - at));
                // Fails when the reader closes early, as one that hits its limit does; the thread
                // then ends and the destructor can join it.
                if (!::WriteFile(pipe, writtenContent.data() + at, piece, &put, nullptr)) break;
                at += put;
            }
            ::FlushFileBuffers(pipe);
            ::CloseHandle(pipe);
            pipe = INVALID_HANDLE_VALUE;
        });
    }
    ~CPipeServer() {
        // Joining first makes it sound to look at pipe, which the thread changes. The join waits
        // for the thread, and the thread for a reader, so once ok() is true the pipe must be
        // opened before the server goes away.
        if (writer.joinable()) writer.join();
        if (pipe != INVALID_HANDLE_VALUE) ::CloseHandle(pipe);
    }
    // The thread holds this object's address, so the object must not be copied.
    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

    // The thread is started only after the pipe was created, so a joinable thread stands for both.
    bool ok() const { return writer.joinable(); }
    const std::string& path() const { return pipePath; }

private:
    std::string pipePath;
    std::string writtenContent;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::thread writer;
};

// Pipe names are shared by the whole system; two random numbers keep test runs at the same time
// apart.
std::string PipeName() {
    std::random_device seed;
    return "qor-unsized-" + std::to_string(seed()) + "-" + std::to_string(seed());
}

TEST(UnsizedFile, APipeIsReadToItsEndByBothReaders) {
    const std::string shortText = "<a>pipe</a>";
    const std::string longText = LongContent();
    for (const std::string* content : {&shortText, &longText}) {
        SCOPED_TRACE(std::to_string(content->size()) + " bytes");
        std::string bytes;
        {
            CPipeServer server(PipeName(), *content);
            ASSERT_TRUE(server.ok());
            EXPECT_TRUE(ReadByStream(server.path(), 1 << 20, bytes));
            EXPECT_TRUE(bytes == *content) << bytes.size() << " bytes";
        }
        {
            CPipeServer server(PipeName(), *content);
            ASSERT_TRUE(server.ok());
            EXPECT_TRUE(ReadByHandle(server.path(), bytes));
            EXPECT_TRUE(bytes == *content) << bytes.size() << " bytes";
        }
    }
    // The reader gives up after its limit and leaves most of the text unread, which also checks
    // that the server's thread ends when its write fails.
    CPipeServer server(PipeName(), longText);
    ASSERT_TRUE(server.ok());
    std::string bytes;
    EXPECT_FALSE(ReadByStream(server.path(), 10, bytes));
    EXPECT_EQ(qor::platform::LastErrorCode(), ERROR_FILE_TOO_LARGE);
}

TEST(UnsizedFile, TheNullDeviceReadsAsEmpty) {
    std::string bytes = "left over";
    EXPECT_TRUE(ReadByStream("NUL", 1 << 20, bytes));
    EXPECT_EQ(bytes, "");
    // Filled again, so that the second reader too has to clear it.
    bytes = "left over";
    EXPECT_TRUE(ReadByHandle("NUL", bytes));
    EXPECT_EQ(bytes, "");
}

#endif

}  // namespace
