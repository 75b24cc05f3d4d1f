// SPDX-License-Identifier: MIT
// Standard input as a stream: read whole, so that a pipe seeks and tells
// like a file, and refused past the limit it is given.
#include <gtest/gtest.h>

#include <string>

#include "platform/errors/system_error.h"
#include "platform/files/file_stream.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

using qor::platform::CFileStream;

// Puts a pipe holding content in the place of standard input while it lives.
class CPipedInput {
public:
    explicit CPipedInput(const std::string& content) {
        savedInput = ::dup(0);
        int ends[2];
        if (::pipe(ends) != 0) return;
        // Small enough for the pipe's buffer, so the write does not wait.
        fed = ::write(ends[1], content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(ends[1]);
        ::dup2(ends[0], 0);
        ::close(ends[0]);
        std::clearerr(stdin);
    }
    ~CPipedInput() {
        ::dup2(savedInput, 0);
        ::close(savedInput);
        std::clearerr(stdin);
    }
    bool ok() const { return fed; }

private:
    int savedInput = -1;
    bool fed = false;
};

TEST(StandardInput, APipeIsReadWholeAndSeeksLikeAFile) {
    CPipedInput input("<a>pipe</a>");
    ASSERT_TRUE(input.ok());
    CFileStream stream;
    ASSERT_TRUE(stream.OpenStandardInput(100));
    ASSERT_TRUE(stream.Seek(0, qor::platform::STREAM_FROM_END));
    EXPECT_EQ(stream.Tell(), 11);
    ASSERT_TRUE(stream.Seek(3, qor::platform::STREAM_FROM_START));
    char part[5] = {};
    EXPECT_EQ(stream.Read(part, 4), 4u);
    EXPECT_EQ(std::string(part), "pipe");
    char rest[16] = {};
    EXPECT_EQ(stream.Read(rest, sizeof rest), 4u);
    EXPECT_EQ(qor::platform::LastErrorCode(), ENODATA) << "a short read says the end came";
    EXPECT_TRUE(stream.Close());
}

TEST(StandardInput, MoreThanTheLimitIsRefused) {
    CPipedInput input("0123456789A");
    ASSERT_TRUE(input.ok());
    CFileStream stream;
    EXPECT_FALSE(stream.OpenStandardInput(10));
    EXPECT_EQ(qor::platform::LastErrorCode(),
              qor::platform::ErrorCodeFor(qor::platform::SYSTEM_ERROR_FILE_TOO_LARGE));
    EXPECT_FALSE(stream.IsOpen());
}

}  // namespace

#endif  // !_WIN32
