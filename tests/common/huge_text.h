// SPDX-License-Identifier: MIT
// Zero-terminated texts of gigabytes that cost megabytes: a head, one unit
// repeated, a tail. The blocks in the middle, all alike, are one block of
// memory mapped read-only again and again into one stretch of address
// space; the first and the last blocks are mapped from blocks of their own.
// Linux only (memfd_create); elsewhere Data() is null. So it is under
// ThreadSanitizer, which records every read in memory of its own several
// times the size of what is read: tens of gigabytes for such a text.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QOR_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QOR_TEST_THREAD_SANITIZER 1
#endif
#endif

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

template <typename Unit>
class CRepeatedText {
public:
    // head + fill... + tail, `units` units in all (at least head and tail),
    // then a zero unit.
    CRepeatedText(size_t units, Unit fill, std::basic_string<Unit> head = {},
                  std::basic_string<Unit> tail = {})
        : unitCount(units), fillUnit(fill), headText(std::move(head)), tailText(std::move(tail)) {
#if defined(__linux__) && !defined(QOR_TEST_THREAD_SANITIZER)
        if (headText.size() + tailText.size() > units) return;
        // The block that holds the terminating zero is the last one.
        const size_t last = units / BLOCK_UNITS;
        mappedBytes = (last + 1) * BLOCK_BYTES;
        void* base = ::mmap(nullptr, mappedBytes, PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) return;
        mappedBase = static_cast<unsigned char*>(base);
        // Blocks 0, last - 1 and last may hold head, tail or zero; any other
        // block holds only the fill, like block 1 (when there is one).
        const size_t middle = last >= 3 ? 1 : SIZE_MAX;
        int middleBlock = middle == SIZE_MAX ? -1 : MakeBlock(middle);
        bool mapped = middle == SIZE_MAX || middleBlock >= 0;
        for (size_t b = 0; mapped && b <= last; ++b) {
            const bool own = b == 0 || b + 1 >= last;
            int block = own ? MakeBlock(b) : middleBlock;
            void* at = mappedBase + b * BLOCK_BYTES;
            mapped = block >= 0 &&
                     ::mmap(at, BLOCK_BYTES, PROT_READ, MAP_SHARED | MAP_FIXED, block, 0) == at;
            // The mappings hold the blocks on their own.
            if (own && block >= 0) ::close(block);
        }
        if (middleBlock >= 0) ::close(middleBlock);
        if (mapped) text = reinterpret_cast<const Unit*>(mappedBase);
#endif
    }
    ~CRepeatedText() {
#if defined(__linux__)
        if (mappedBase != nullptr) ::munmap(mappedBase, mappedBytes);
#endif
    }
    CRepeatedText(const CRepeatedText&) = delete;
    CRepeatedText& operator=(const CRepeatedText&) = delete;

    // The text, or null when it could not be made.
    const Unit* Data() const { return text; }

private:
    static constexpr size_t BLOCK_BYTES = size_t(2) << 20;
    static constexpr size_t BLOCK_UNITS = BLOCK_BYTES / sizeof(Unit);

    Unit UnitAt(size_t i) const {
        if (i >= unitCount) return Unit(0);
        if (i < headText.size()) return headText[i];
        if (i >= unitCount - tailText.size()) return tailText[i - (unitCount - tailText.size())];
        return fillUnit;
    }

#if defined(__linux__)
    // A memory block with the units of block b of the text.
    int MakeBlock(size_t b) const {
        int fd = ::memfd_create("qor-test-text", MFD_CLOEXEC);
        if (fd < 0) return -1;
        void* block = MAP_FAILED;
        if (::ftruncate(fd, static_cast<off_t>(BLOCK_BYTES)) == 0) {
            block = ::mmap(nullptr, BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (block == MAP_FAILED) {
            ::close(fd);
            return -1;
        }
        Unit* units = static_cast<Unit*>(block);
        for (size_t i = 0; i < BLOCK_UNITS; ++i) units[i] = UnitAt(b * BLOCK_UNITS + i);
        ::munmap(block, BLOCK_BYTES);
        return fd;
    }
#endif

    size_t unitCount;
    Unit fillUnit;
    std::basic_string<Unit> headText;
    std::basic_string<Unit> tailText;
    unsigned char* mappedBase = nullptr;
    size_t mappedBytes = 0;
    const Unit* text = nullptr;
};
