#ifndef TALVIC_MASKEL_H
#define TALVIC_MASKEL_H
/* The encoder library Maskel.so: scrambles a reference text into the form the
 * evaluation engine accepts (see maskel_codec.h for the form). */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes data[0..len) into out. On entry *size is out's capacity, on success it receives
 * the encoded length (len + 12, never more than the capacity). Returns 0 on success,
 * 1 for a null pointer or negative length, 2 when the capacity is too small. */
__attribute__((visibility("default"))) int32_t enc(const void* data, int32_t len, void* out, int32_t* size);

#ifdef __cplusplus
}
#endif
#endif
