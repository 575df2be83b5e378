#ifndef TALVIC_KSVENG_H
#define TALVIC_KSVENG_H
/* The speech-evaluation engine library ksveng.so: scores a reading of a reference text
 * word by word while the audio arrives, and judges whether a recording is usable.
 * Every function returns 0 on success and a non-zero KSV_E_* code on failure.
 * See README.md in this folder for the parameters, the read-status rule and the check codes. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KSV_API __attribute__((visibility("default")))

/* An engine instance; pointer-sized, issued by KsvCreateInstance, never 0. */
typedef intptr_t KsvHandle;

/* Notices of an instance: (type, value, extra). The callback returns 0, or -1 when it failed.
 * It runs on the thread that called into the engine, before that call returns, and must not
 * call the engine back for the same instance. */
typedef int32_t (*KsvCallback)(KsvHandle instance, int32_t type, intptr_t value, int32_t extra, void* user_data);

enum {
    KSV_NOTICE_STATE = 2,       /* value KSV_STATE_* */
    KSV_NOTICE_END = 6,         /* value KSV_END_READING, extra KSV_END_* */
    KSV_NOTICE_TRACK = 7        /* value: address of a TrackInfo, valid during the call */
};
enum { KSV_STATE_PROCESSED = 2, KSV_STATE_FINAL = 3 };
enum { KSV_END_READING = 2 };
enum {
    KSV_END_FAILED = 0,         /* speech stopped for end_detect ms before the last word */
    KSV_END_COMPLETE = 1        /* the reading reached the last word of the text */
};

/* One scored unit; 40 bytes. */
typedef struct TrackInfo {
    int32_t unit_type;          /* KSV_UNIT_WORD */
    int32_t word_index;         /* the word's number in the reference text, from 0 */
    int32_t ureadstatus;        /* KSV_READ_* */
    int32_t errcheckstatus;     /* KSV_CHECK_WORD_* : why a word is not KSV_READ_OK */
    int32_t score;              /* 0..100 */
    int32_t accuracy;           /* 0..100 */
    int32_t fluency;            /* 0..100 */
    int32_t confidence;         /* 0..100 */
    uint32_t timeBegin;         /* ms from the first audio byte */
    uint32_t timeEnd;
} TrackInfo;

#ifdef __cplusplus
static_assert(sizeof(TrackInfo) == 40, "TrackInfo is ten 32-bit fields");
#else
_Static_assert(sizeof(TrackInfo) == 40, "TrackInfo is ten 32-bit fields");
#endif

enum { KSV_UNIT_WORD = 3 };
enum { KSV_READ_OK = 0, KSV_READ_POOR = 1, KSV_READ_SKIPPED = 2 };
enum {
    KSV_CHECK_WORD_NONE = 0,
    KSV_CHECK_WORD_LOW_SCORE = 1,   /* aligned, but the acoustic match is poor */
    KSV_CHECK_WORD_REPLACED = 2,    /* not aligned, yet speech was heard in its place */
    KSV_CHECK_WORD_MISSING = 3      /* not aligned and no speech in its place */
};

/* Failures of the functions. */
enum {
    KSV_E_NOT_INITIALIZED = 1001,
    KSV_E_HANDLE = 1002,            /* not a live instance */
    KSV_E_ARGUMENT = 1003,          /* null pointer, negative length, length not matching the text */
    KSV_E_MODEL = 1004,             /* the model could not be loaded */
    KSV_E_PARAM_NAME = 1005,
    KSV_E_PARAM_VALUE = 1006,
    KSV_E_TEXT_ENCODING = 1007,     /* the reference text does not decode */
    KSV_E_TEXT_EMPTY = 1008,        /* the reference text holds no word */
    KSV_E_STATE = 1009,             /* no reading was begun, or a reading is running */
    KSV_E_DECODER = 1010,
    KSV_E_INTERNAL = 1011,
    KSV_E_REENTERED = 1012,         /* called from the instance's own callback */
    KSV_E_BUSY = 1013               /* kept for its number; no longer returned */
};

/* Result codes of KsvCheckRec (low 16 bits). */
enum {
    KSV_REC_USABLE = 0,
    KSV_REC_NOT_WAVE = 1,       /* not a RIFF WAVE file, or cut short */
    KSV_REC_FORMAT = 2,         /* not 16-bit PCM, 1 or 2 channels, 8000..48000 Hz */
    KSV_REC_TOO_SHORT = 3,      /* under 1 second */
    KSV_REC_SILENT = 4,         /* digital silence */
    KSV_REC_TOO_QUIET = 5,
    KSV_REC_NO_SPEECH = 6,      /* steady noise, hum or tone; no voiced speech */
    KSV_REC_CLIPPED = 7,
    KSV_REC_NOISY = 8
};

/* Loads the model once per process; reserved is null or a model folder overriding the default. */
KSV_API int32_t KsvInitialize(const char* reserved);
/* Releases the model; refused while instances are alive. */
KSV_API int32_t KsvUninitialize(void);
KSV_API int32_t KsvCreateInstance(KsvHandle* handle, void* reserved1, void* reserved2);
/* Releases the instance and sets *handle to 0. */
KSV_API int32_t KsvDestroyInstance(KsvHandle* handle);
KSV_API int32_t KsvSetParam(KsvHandle handle, const char* name, const char* value, int32_t value_len);
/* Starts a reading of an encoded evaluation script; the text is copied during the call. */
KSV_API int32_t KsvInputBegin(KsvHandle handle, const void* text, int32_t len, KsvCallback callback, void* user_data);
/* 16 kHz, 16-bit little-endian mono samples; any length, an odd byte waits for the next block. */
KSV_API int32_t KsvInputAppend(KsvHandle handle, const void* data, int32_t size);
/* No more audio: the remaining words are scored, then the notice (2, 2). */
KSV_API int32_t KsvInputFinish(KsvHandle handle, int32_t reserved);
/* Ends the reading: the notice (2, 3). */
KSV_API int32_t KsvFinalProcess(KsvHandle handle, int32_t reserved);
/* Judges a whole WAV file; the result is a KSV_REC_* code (or a KSV_E_* failure). *detail,
 * when given, receives the recording's speech level in hundredths of dBFS. */
KSV_API int32_t KsvCheckRec(KsvHandle handle, const void* wav, int32_t size, int32_t* detail, int32_t reserved);

#ifdef __cplusplus
}
#endif
#endif
