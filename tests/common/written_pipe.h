// SPDX-License-Identifier: MIT
// A pipe that a thread writes content into and then closes, read by a path
// as a shell's <(...) or a named pipe is: a file with no size, whose bytes
// may still be on their way when the reader opens it.
#pragma once

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

class CWrittenPipe {
public:
    // An unnamed pipe, read by /dev/fd/N.
    explicit CWrittenPipe(std::string content) : writtenContent(std::move(content)) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        readEnd = ends[0];
        readPath = "/dev/fd/" + std::to_string(readEnd);
        Start(ends[1]);
    }

    // A named pipe made at fifoPath. The writer is there before any reader
    // opens it, so a reader waits for the bytes: the pipe is held open for
    // reading here too, which lets the writer open it at once.
    CWrittenPipe(const std::string& fifoPath, std::string content) : writtenContent(std::move(content)) {
        if (::mkfifo(fifoPath.c_str(), 0600) != 0) return;
        readEnd = ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK);
        if (readEnd < 0) return;
        ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
        readPath = fifoPath;
        Start(::open(fifoPath.c_str(), O_WRONLY));
    }

    ~CWrittenPipe() {
        // Whatever the reader left is taken here, so the writer ends.
        if (readEnd >= 0) ReadRest();
        if (writer.joinable()) writer.join();
        if (readEnd >= 0) ::close(readEnd);
    }

    CWrittenPipe(const CWrittenPipe&) = delete;
    CWrittenPipe& operator=(const CWrittenPipe&) = delete;

    bool ok() const { return writer.joinable(); }
    const std::string& path() const { return readPath; }

    // The bytes no reader has taken, up to the writer's close.
    std::string ReadRest() {
        std::string rest;
        char block[4096];
        for (;;) {
            const ssize_t got = ::read(readEnd, block, sizeof block);
            if (got <= 0) return rest;
            rest.append(block, static_cast<size_t>(got));
        }
    }

private:
    void Start(int writeEnd) {
        if (writeEnd < 0) return;
        // In pieces, so that a long content reaches the reader over many reads.
        writer = std::thread([this, writeEnd] {
            for (size_t at = 0; at < writtenContent.size();) {
                const size_t piece = std::min<size_t>(4096, writtenContent.size() - at);
                const ssize_t put = ::write(writeEnd, writtenContent.data() + at, piece);
                if (put <= 0) break;
                at += static_cast<size_t>(put);
            }
            ::close(writeEnd);
        });
    }

    std::string writtenContent;
    std::string readPath;
    int readEnd = -1;
    std::thread writer;
};

#endif  // !_WIN32
