/*
 * maskel_encode writes a header of magic, length and CRC-32, copies the text after it and XORs the
 * copy with a xorshift32 stream. maskel_decode checks the magic and length, undoes the XOR and
 * rejects the result when its CRC-32 differs. The stream is seeded from the key, the length and
 * the checksum, so decode must read both header fields before unscrambling. A changed field yields
 * a different stream and therefore a checksum failure.
 */
#include "outside/encoder/maskel_codec.h"

#include <string.h>

#define MASKEL_KEY 0x5A3C96E1u

static uint32_t crc32_of(const uint8_t* data, size_t len) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        /* Bitwise reflected CRC-32: 0u - (crc & 1u) is all ones when the low bit is set and zero
           otherwise, so the polynomial is XORed in without a branch. */
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

static void put_u32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static uint32_t get_u32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* XORs the bytes with the key stream; applying it twice gives the bytes back. */
static void scramble(uint8_t* bytes, size_t len, uint32_t length_field, uint32_t checksum) {
    uint32_t state = MASKEL_KEY ^ (length_field * 0x9E3779B9u) ^ checksum;
    /* A zero xorshift state stays zero and would give an all-zero stream, so the key is used
       instead. */
    if (state == 0) state = MASKEL_KEY;
    for (size_t i = 0; i < len; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] ^= (uint8_t)(state >> 24);
    }
}

static const uint8_t kMagic[4] = {'M', 'S', 'K', 0x01};

int maskel_encode(const uint8_t* plain, size_t plain_len, uint8_t* out, size_t capacity, size_t* out_len) {
    if ((!plain && plain_len) || !out || !out_len) return MASKEL_ERR_ARGUMENT;
    /* Keeps plain_len + 12 below 2^31, so the encoded length fits the int32_t size that enc hands
       back. */
    if (plain_len > 0x7FFFFFFFu - MASKEL_OVERHEAD) return MASKEL_ERR_ARGUMENT;
    if (capacity < plain_len + MASKEL_OVERHEAD) return MASKEL_ERR_CAPACITY;
    uint32_t checksum = crc32_of(plain, plain_len);
    memcpy(out, kMagic, 4);
    put_u32(out + 4, (uint32_t)plain_len);
    put_u32(out + 8, checksum);
    /* memmove rather than memcpy, so out may overlap plain. */
    if (plain_len) memmove(out + MASKEL_OVERHEAD, plain, plain_len);
    scramble(out + MASKEL_OVERHEAD, plain_len, (uint32_t)plain_len, checksum);
    *out_len = plain_len + MASKEL_OVERHEAD;
    return MASKEL_OK;
}

int maskel_decode(const uint8_t* encoded, size_t encoded_len, uint8_t* out, size_t capacity, size_t* out_len) {
    if (!encoded || !out_len || (!out && capacity)) return MASKEL_ERR_ARGUMENT;
    if (encoded_len < MASKEL_OVERHEAD || memcmp(encoded, kMagic, 4) != 0) return MASKEL_ERR_FORM;
    uint32_t length_field = get_u32(encoded + 4);
    if ((size_t)length_field != encoded_len - MASKEL_OVERHEAD) return MASKEL_ERR_FORM;
    if (capacity < length_field) return MASKEL_ERR_CAPACITY;
    uint32_t checksum = get_u32(encoded + 8);
    if (length_field) memcpy(out, encoded + MASKEL_OVERHEAD, length_field);
    scramble(out, length_field, length_field, checksum);
    /* On a mismatch the output is zeroed, so no partly decoded text is left for the caller. */
    if (crc32_of(out, length_field) != checksum) {
        memset(out, 0, length_field);
        return MASKEL_ERR_CHECKSUM;
    }
    *out_len = length_field;
    return MASKEL_OK;
}
