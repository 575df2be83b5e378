/*
 * Tests enc and maskel_decode together. Texts of several lengths must round-trip within the
 * capacity a wrapper would give, and bad arguments or short buffers must be refused without
 * writing. Decode must also reject texts whose form or checksum was damaged. Encode and Decode
 * wrap the two calls for the table tests.
 */
#include "outside/encoder/maskel.h"
#include "outside/encoder/maskel_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the wrapper hands to enc: whole blocks of 16, 17 to 32 bytes more than the text.
int32_t WrapperCapacity(int32_t len) { return ((len / 16) + 2) * 16; }

// The output is sized to the encoded length, 12 bytes more than needed; a failed decode returns an
// empty string.
std::string Decode(const std::vector<uint8_t>& encoded, int* rc) {
    std::string plain(encoded.size(), '\0');
    size_t len = 0;
    *rc = maskel_decode(encoded.data(), encoded.size(), reinterpret_cast<uint8_t*>(plain.data()), plain.size(), &len);
    plain.resize(*rc == MASKEL_OK ? len : 0);
    return plain;
}

std::vector<uint8_t> Encode(const std::string& text) {
    std::vector<uint8_t> out(WrapperCapacity(static_cast<int32_t>(text.size())));
    int32_t size = static_cast<int32_t>(out.size());
    EXPECT_EQ(enc(text.data(), static_cast<int32_t>(text.size()), out.data(), &size), 0);
    out.resize(size);
    return out;
}

TEST(Maskel, RoundTripsTextsOfEveryLengthWithinTheWrapperCapacity) {
    struct Row { const char* name; std::string text; } rows[] = {
        {"empty", ""},
        {"one byte", "a"},
        {"one block less one", std::string(15, 'x')},
        {"one block", std::string(16, 'y')},
        {"script", "[content]\r\nThe baker opens his shop.\r\n[keywords]\r\n"},
        {"utf8 and zero bytes", std::string("\xE4\xBD\xA0\0\xE5\xA5\xBD", 7)},
        {"long", std::string(5000, 'z')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The capacity always leaves room: 15 bytes get 32, enough for 27, and 16 bytes get 48,
        // enough for 28.
        const int32_t capacity = WrapperCapacity(static_cast<int32_t>(row.text.size()));
        // Eight 0xEE bytes past the capacity must stay untouched after enc writes.
        std::vector<uint8_t> out(capacity + 8, 0xEE);  // guard bytes past the capacity
        int32_t size = capacity;
        ASSERT_EQ(enc(row.text.data(), static_cast<int32_t>(row.text.size()), out.data(), &size), 0);
        EXPECT_EQ(size, static_cast<int32_t>(row.text.size()) + MASKEL_OVERHEAD);
        EXPECT_LE(size, capacity);
        for (int32_t i = capacity; i < capacity + 8; ++i) EXPECT_EQ(out[i], 0xEE);
        out.resize(size);
        // Only texts of at least 4 bytes are checked; their first 4 bytes must not appear anywhere
        // in the scrambled body.
        if (row.text.size() >= 4) {
            const std::string body(out.begin() + MASKEL_OVERHEAD, out.end());
            EXPECT_EQ(body.find(row.text.substr(0, 4)), std::string::npos) << "text left readable";
        }
        int rc = -1;
        EXPECT_EQ(Decode(out, &rc), row.text);
        EXPECT_EQ(rc, MASKEL_OK);
    }
}

TEST(Maskel, RefusesBadArgumentsAndShortBuffersWithoutWriting) {
    std::vector<uint8_t> out(32, 0xEE);
    int32_t size = 20;
    // 9 bytes plus the 12-byte header need 21, one more than the 20 offered.
    EXPECT_EQ(enc("123456789", 9, out.data(), &size), MASKEL_ERR_CAPACITY);  // needs 21
    EXPECT_EQ(size, 20);
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
    size = 32;
    EXPECT_EQ(enc("abc", -1, out.data(), &size), MASKEL_ERR_ARGUMENT);
    EXPECT_EQ(enc(nullptr, 3, out.data(), &size), MASKEL_ERR_ARGUMENT);
    EXPECT_EQ(enc("abc", 3, nullptr, &size), MASKEL_ERR_ARGUMENT);
    EXPECT_EQ(enc("abc", 3, out.data(), nullptr), MASKEL_ERR_ARGUMENT);
    // A null text with length 0 is accepted and encodes to the header alone.
    EXPECT_EQ(enc(nullptr, 0, out.data(), &size), 0);
}

TEST(Maskel, DecodeRefusesTextsThatWereNotEncodedOrWereDamaged) {
    const std::vector<uint8_t> good = Encode("Every morning the baker opens his shop.");
    struct Row { const char* name; std::vector<uint8_t> bytes; int rc; } rows[] = {
        {"plain text", std::vector<uint8_t>(good.size(), 'a'), MASKEL_ERR_FORM},
        {"too short for a header", std::vector<uint8_t>(good.begin(), good.begin() + 11), MASKEL_ERR_FORM},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), MASKEL_ERR_FORM},
        {"byte flipped", good, MASKEL_ERR_CHECKSUM},
        {"checksum changed", good, MASKEL_ERR_CHECKSUM},
    };
    // Byte 20 lies in the body after the 12-byte header, so decode succeeds in form but fails the
    // checksum.
    rows[3].bytes[20] ^= 0x01;
    // Byte 9 lies in the checksum field, which both seeds the stream and is compared against, so
    // the check fails.
    rows[4].bytes[9] ^= 0x40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int rc = 0;
        EXPECT_EQ(Decode(row.bytes, &rc), "");
        EXPECT_EQ(rc, row.rc);
    }
}

}  // namespace
