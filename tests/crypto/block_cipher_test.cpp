// SPDX-License-Identifier: MIT
// EncryptBuffer, DecryptBuffer and their block step, checked against
// published vectors and against Crypto++ driven directly.
#include <cstdint>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include "crypto/block_cipher.h"

namespace qor {
namespace {

using Bytes = std::vector<unsigned char>;

// Each pair of digits gives one byte, high digit first: "7e" gives 7 * 16 + 14 = 126. The loop
// looks at hex[i + 1] only once hex[i] is known not to be the terminator, so it stays inside the
// string; a lone last digit is dropped. Nothing checks that the characters are hex digits.
Bytes FromHex(const char* hex) {
    Bytes bytes;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        // Digits sort below letters in ASCII. Setting bit 0x20 folds a capital to its small
        // letter, so 'B' (0x42) becomes 'b' (0x62) and both give 11.
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        bytes.push_back(static_cast<unsigned char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    }
    return bytes;
}

// As 37 is odd, the values repeat only after 256 bytes, so no two blocks of a shorter pattern are
// equal and a swapped or repeated block would show. The cast wraps at 256: bytes 0, 1 and 7 are
// 11, 48 and 14 (270 - 256).
Bytes Pattern(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    return bytes;
}

const Bytes kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");

TEST(BlockCipher, MatchesPublishedAes128EcbVectors) {
    struct Row {
        const char* key;
        const char* plain;
        const char* cipher;
        const char* note;
    };
    const Row rows[] = {
        // FIPS-197, Appendix C.1 (AES-128).
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a", "FIPS-197 C.1"},
        // NIST SP 800-38A, F.1.1 ECB-AES128.Encrypt, blocks 1 and 2.
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf",
         "SP 800-38A F.1.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const Bytes key = FromHex(row.key), plain = FromHex(row.plain);
        const Bytes expected = FromHex(row.cipher);
        const auto length = static_cast<int32_t>(plain.size());
        Bytes out(plain.size());
        ASSERT_EQ(CRYPT_OK, EncryptBuffer(plain.data(), out.data(), length, key.data(), 16));
        EXPECT_EQ(expected, out);
        // back starts as zeros, so it can equal plain only if decryption wrote it.
        Bytes back(plain.size());
        ASSERT_EQ(CRYPT_OK, DecryptBuffer(out.data(), back.data(), length, key.data(), 16));
        EXPECT_EQ(plain, back);
    }
}

// Whole blocks go through AES-128-ECB; the n mod 16 bytes after them are
// only XORed with tailPad, byte i with tailPad[i].
TEST(BlockCipher, EnciphersWholeBlocksAndPadsTheTail) {
    // 5 and 15 have no whole block, 16, 32 and 48 have no tail, and 53 and 63 have three blocks
    // plus a tail of 5 or 15 bytes.
    for (size_t length : {size_t(5), size_t(15), size_t(16), size_t(32),
                          size_t(48), size_t(53), size_t(63)}) {
        SCOPED_TRACE(length);
        const Bytes plain = Pattern(length);
        const size_t whole = length - length % 16;
        Bytes expected(length);
        if (whole > 0) {
            CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption direct;
            direct.SetKey(kKey.data(), kKey.size());
            direct.ProcessData(expected.data(), plain.data(), whole);
        }
        // The pad starts again at index 0 wherever the tail begins: at length 53, byte 48 meets
        // tailPad[0] and byte 52 meets tailPad[4].
        for (size_t i = whole; i < length; ++i) {
            expected[i] = static_cast<unsigned char>(plain[i] ^ tailPad[i - whole]);
        }
        // A spare byte at the end shows that nothing is written past length.
        Bytes out(length + 1, 0xEE);
        ASSERT_EQ(CRYPT_OK, EncryptBuffer(plain.data(), out.data(), static_cast<int32_t>(length),
                                          kKey.data(), 16));
        EXPECT_EQ(0xEE, out[length]);
        out.pop_back();
        EXPECT_EQ(expected, out);
        Bytes back(length + 1);
        ASSERT_EQ(CRYPT_OK, DecryptBuffer(out.data(), back.data(), static_cast<int32_t>(length),
                                          kKey.data(), 16));
        back.pop_back();
        EXPECT_EQ(plain, back);
    }
}

// With one buffer as source and destination, each step has to finish reading bytes before it
// overwrites them. 37 bytes take in both paths: two blocks and a 5-byte tail.
TEST(BlockCipher, WorksInPlace) {
    const Bytes plain = Pattern(37);
    Bytes buffer = plain;
    ASSERT_EQ(CRYPT_OK, EncryptBuffer(buffer.data(), buffer.data(), 37, kKey.data(), 16));
    // Without this check, two calls that changed nothing would pass the round trip.
    EXPECT_NE(plain, buffer);
    ASSERT_EQ(CRYPT_OK, DecryptBuffer(buffer.data(), buffer.data(), 37, kKey.data(), 16));
    EXPECT_EQ(plain, buffer);
}

// Each row spoils one argument and keeps the rest good, so the code that comes back can be put
// down to that argument alone.
TEST(BlockCipher, RefusesBadArgumentsWithTheirCodes) {
    const Bytes source = Pattern(32);
    Bytes out(32);
    const Bytes longKey = Pattern(32);
    struct Row {
        const unsigned char* source;
        unsigned char* destination;
        int32_t length;
        const unsigned char* key;
        uint16_t keyLength;
        int32_t expected;
        const char* note;
    };
    const Row rows[] = {
        {source.data(), out.data(), 32, kKey.data(), 15, CRYPT_BAD_KEY_LENGTH, "15-byte key"},
        {source.data(), out.data(), 32, kKey.data(), 17, CRYPT_BAD_KEY_LENGTH, "17-byte key"},
        {source.data(), out.data(), 32, longKey.data(), 32, CRYPT_BAD_KEY_LENGTH, "32-byte key"},
        {source.data(), out.data(), 32, kKey.data(), 0, CRYPT_BAD_KEY_LENGTH, "empty key"},
        {source.data(), out.data(), 32, kKey.data(), 65535, CRYPT_BAD_KEY_LENGTH, "65535"},
        {source.data(), out.data(), 32, nullptr, 16, CRYPT_NULL_ARGUMENT, "null key"},
        {nullptr, out.data(), 32, kKey.data(), 16, CRYPT_NULL_ARGUMENT, "null source"},
        {source.data(), nullptr, 32, kKey.data(), 16, CRYPT_NULL_ARGUMENT, "null destination"},
        {source.data(), out.data(), -16, kKey.data(), 16, CRYPT_BAD_LENGTH, "negative length"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The two directions share one expected code, so a check added to one needs its twin in
        // the other.
        EXPECT_EQ(row.expected, EncryptBuffer(row.source, row.destination, row.length, row.key,
                                              row.keyLength));
        EXPECT_EQ(row.expected, DecryptBuffer(row.source, row.destination, row.length, row.key,
                                              row.keyLength));
    }
}

// The block step takes more keys than the buffer calls, 24 and 32 bytes as well as 16, but only
// whole blocks: a count of 17 is refused, where EncryptBuffer would XOR the odd byte with the pad.
TEST(BlockCipher, BlockStepRefusesWhatAesCannotTake) {
    const Bytes source = Pattern(32);
    Bytes out(32);
    // 40 bytes, the longest key length in the table, so every row with a key points at as many
    // bytes as it claims.
    const Bytes key = Pattern(40);
    struct Row {
        const unsigned char* key;
        uint16_t keyLength;
        int32_t count;
        bool expected;
        const char* note;
    };
    const Row rows[] = {
        {key.data(), 16, 32, true, "AES-128"},
        {key.data(), 24, 32, true, "AES-192"},
        {key.data(), 32, 32, true, "AES-256"},
        {key.data(), 16, 0, true, "no block"},
        {key.data(), 16, 17, false, "count not a multiple of 16"},
        {key.data(), 16, -16, false, "negative count"},
        {key.data(), 0, 32, false, "key length 0"},
        {key.data(), 12, 32, false, "key length not a multiple of 8"},
        {key.data(), 8, 32, false, "refused by the cipher library"},
        {key.data(), 40, 32, false, "refused by the cipher library, long"},
        {nullptr, 16, 32, false, "null key"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(row.expected,
                  EncryptBlocks(row.key, row.keyLength, source.data(), out.data(), row.count));
        EXPECT_EQ(row.expected,
                  DecryptBlocks(row.key, row.keyLength, source.data(), out.data(), row.count));
    }
    // The table varies only the key and the count, so null buffers are tried here, one in each
    // direction.
    EXPECT_FALSE(EncryptBlocks(key.data(), 16, nullptr, out.data(), 16));
    EXPECT_FALSE(DecryptBlocks(key.data(), 16, source.data(), nullptr, 16));
}

}  // namespace
}  // namespace qor
