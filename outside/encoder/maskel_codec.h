#ifndef TALVIC_MASKEL_CODEC_H
#define TALVIC_MASKEL_CODEC_H
/* The encoded text form shared by the encoder library and the engine that reads it.
 *
 *   offset  size  field
 *   0       4     magic "MSK" followed by the form version 0x01
 *   4       4     length of the plain text in bytes, little-endian
 *   8       4     CRC-32 (IEEE) of the plain text, little-endian
 *   12      n     the plain text, each byte XOR-ed with a xorshift32 key stream
 *                 seeded from MASKEL_KEY, the length and the checksum
 *
 * An encoded text is always exactly MASKEL_OVERHEAD bytes longer than the plain text. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MASKEL_OVERHEAD 12

enum {
    MASKEL_OK = 0,
    MASKEL_ERR_ARGUMENT = 1,  /* null pointer or negative length */
    MASKEL_ERR_CAPACITY = 2,  /* the output buffer is too small */
    MASKEL_ERR_FORM = 3,      /* not an encoded text: wrong magic, version or length */
    MASKEL_ERR_CHECKSUM = 4   /* the text was damaged or scrambled with another key */
};

/* Writes the encoded form of plain[0..plain_len) to out; out_len receives its length. */
int maskel_encode(const uint8_t* plain, size_t plain_len, uint8_t* out, size_t capacity, size_t* out_len);

/* Decodes an encoded text into out (capacity >= encoded_len - MASKEL_OVERHEAD suffices). */
int maskel_decode(const uint8_t* encoded, size_t encoded_len, uint8_t* out, size_t capacity, size_t* out_len);

#ifdef __cplusplus
}
#endif
#endif
