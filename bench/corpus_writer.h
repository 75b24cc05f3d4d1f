// SPDX-License-Identifier: MIT
// The pieces every corpus shape is written with: a seeded generator whose
// sequence is the same on every machine, and a text sink that counts what it
// has written so a shape can stop at its target size.
#ifndef QORXMLOBJ_BENCH_CORPUS_WRITER_H
#define QORXMLOBJ_BENCH_CORPUS_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

// splitmix64: tiny, fast, and fixed by its definition, unlike the standard
// library's distributions, whose results differ between implementations.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : state(seed) {}

    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [low, high], both included.
    uint32_t Between(uint32_t low, uint32_t high) {
        return low + static_cast<uint32_t>(Next() % (uint64_t{high} - low + 1));
    }
    // True once in `odds` calls, on average.
    bool OneIn(uint32_t odds) { return Next() % odds == 0; }
    template <size_t N>
    const char* Pick(const char* const (&list)[N]) {
        return list[Next() % N];
    }

private:
    uint64_t state;
};

// Collects text and hands it on in large pieces: to a file, or into one
// string when the caller converts the whole document afterwards.
class CTextSink {
public:
    explicit CTextSink(std::FILE* target) : file(target) {}
    CTextSink() : file(nullptr) {}
    ~CTextSink() { Flush(); }
    CTextSink(const CTextSink&) = delete;
    CTextSink& operator=(const CTextSink&) = delete;

    CTextSink& operator<<(const char* text) {
        buffer += text;
        return Settle();
    }
    CTextSink& operator<<(const std::string& text) {
        buffer += text;
        return Settle();
    }
    CTextSink& operator<<(char unit) {
        buffer += unit;
        return Settle();
    }
    CTextSink& operator<<(uint64_t number) {
        buffer += std::to_string(number);
        return Settle();
    }
    void Indent(size_t depth) {
        buffer.append(depth, ' ');
        Settle();
    }

    // Bytes written so far, the buffered ones included.
    size_t Size() const { return written + buffer.size(); }
    // The whole text, for a sink without a file.
    std::string& Text() { return buffer; }
    bool Failed() const { return failed; }

    void Flush() {
        if (file == nullptr || buffer.empty()) return;
        if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) failed = true;
        written += buffer.size();
        buffer.clear();
    }

private:
    static constexpr size_t FLUSH_AT = size_t{1} << 20;

    CTextSink& Settle() {
        if (file != nullptr && buffer.size() >= FLUSH_AT) Flush();
        return *this;
    }

    std::FILE* file;
    std::string buffer;
    size_t written = 0;
    bool failed = false;
};

}  // namespace bench

#endif
