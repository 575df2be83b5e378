/*
 * Exports enc, which narrows the int32_t interface of Maskel.so onto maskel_encode and writes the
 * encoded length back only on success.
 */
#include "outside/encoder/maskel.h"

#include "outside/encoder/maskel_codec.h"

int32_t enc(const void* data, int32_t len, void* out, int32_t* size) {
    if (len < 0 || !size || *size < 0) return MASKEL_ERR_ARGUMENT;
    size_t written = 0;
    int rc = maskel_encode((const uint8_t*)data, (size_t)len, (uint8_t*)out, (size_t)*size, &written);
    if (rc == MASKEL_OK) *size = (int32_t)written;
    return rc;
}
