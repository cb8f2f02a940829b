/*
 * tessel32: an embedded full-text indexing and retrieval engine.
 *
 * The whole public surface of libtessel32.so. A client creates an index manager, creates or
 * opens one index file through it, feeds it words record by record in an indexing session and
 * evaluates queries in a retrieval session. Every function that can fail takes the address of
 * a status word as its last argument; it stores 0 there first, then a negative code on failure
 * or one of the informational codes 1 to 4. ixGetStatusMessage turns a code into its message.
 *
 * Usable from C and C++.
 */
#ifndef TESSEL32_H
#define TESSEL32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TESSEL_API __attribute__((visibility("default")))
#else
#define TESSEL_API
#endif

/* Index modes, chosen when the index is created. */
enum {
  RECORD_MODE = 1, /* the records each key occurs in */
  WORD_MODE = 2,   /* every occurrence with its word position, for phrases and proximity */
  IDF_MODE = 3     /* the records with the number of occurrences, which serves as weight */
};

/* Status codes. 1 to 4 are informational; negative codes are failures. */
enum {
  IX_FULL = 4,
  IX_FOUND = 3,
  IX_NOT_FOUND = 2,
  IX_END_OF_VECTOR = 1,
  IX_OK = 0,
  IX_ERR_MEMORY = -1,
  IX_ERR_READ_ONLY = -2,
  IX_ERR_READ = -3,
  IX_ERR_WRITE = -4,
  IX_ERR_SEEK = -5,
  IX_ERR_FILE_NOT_FOUND = -6,
  IX_ERR_NO_DRIVE = -7,
  IX_ERR_FILE_LOCKED = -8,
  IX_ERR_FILE_EXISTS = -9,
  IX_ERR_DELETE = -10,
  IX_ERR_OPEN = -11,
  IX_ERR_CLOSE = -12,
  IX_ERR_NOT_INDEX = -13,
  IX_ERR_INDEX_LOCKED = -14,
  IX_ERR_NO_CURRENT_KEY = -15,
  IX_ERR_END_OF_WORDLIST = -16,
  IX_ERR_NOT_LOADED = -17,
  IX_ERR_NO_CURRENT_HIT = -19,
  IX_ERR_BAD_PARAMETER = -20,
  IX_ERR_QUERY = -21,
  IX_ERR_QUOTES = -22,
  IX_ERR_PARENS = -23,
  IX_ERR_EXTRA_RIGHT_PAREN = -24,
  IX_ERR_EXTRA_LEFT_PAREN = -25,
  IX_ERR_RANGE = -26,
  IX_ERR_LEFT_ANGLE = -27,
  IX_ERR_RIGHT_ANGLE = -28,
  IX_ERR_OPERATOR_IN_QUOTE = -29,
  IX_ERR_RIGHT_QUOTE = -30,
  IX_ERR_HEX_TERM = -31,
  IX_ERR_NO_DATA = -32,
  IX_ERR_NOT_SEARCHING = -33,
  IX_ERR_NOT_INDEXING = -34,
  IX_ERR_COMPRESSION = -35,
  IX_ERR_GENERAL = -37
};

/* A query (ixProcessQuery, ixGetCurrentQueryVector) may hold this many mebibytes in the hits of
 * its result and intermediate vectors; one that needs more fails with -1 and holds nothing
 * afterwards. Result vectors larger than 64 MiB keep the rest in a temporary file. */
#define IX_QUERY_MEMORY_BUDGET_MB 512

/* The longest status message, with its terminating zero, fits in this many bytes. */
#define IX_STATUS_MESSAGE_SIZE 130

/* The caller's word record, handed to the indexing functions. The engine copies the word, so
 * the record may be reused for the next word at once. Run tags are copied into the directory
 * entry of every sorted run written while the record is the one passed in; leave them 0. */
typedef struct WordKey {
  unsigned char characters[256]; /* not terminated; only the first `length` bytes count */
  uint8_t length;                /* 0 to 255 */
  uint8_t padding[3];
  uint32_t runTags[4];
} WordKey;

/* The key cursor of the key-browsing functions, owned by the caller. It carries the browsing
 * position between calls: the current key and its counts summed over all segments. */
typedef struct KeyRecord {
  uint32_t found;         /* set to 0 by ixFindKey when the key is not in the index */
  unsigned char key[256]; /* length byte, then up to 255 characters */
  uint32_t records;
  uint32_t hits;
} KeyRecord;

#ifdef __cplusplus
static_assert(sizeof(WordKey) == 276, "WordKey is 276 bytes");
static_assert(sizeof(KeyRecord) == 268, "KeyRecord is 268 bytes");
#else
_Static_assert(sizeof(WordKey) == 276, "WordKey is 276 bytes");
_Static_assert(sizeof(KeyRecord) == 268, "KeyRecord is 268 bytes");
#endif

/* Manager and index. */
TESSEL_API void* ixCreateIndexManager(int32_t* status);
TESSEL_API void ixDestroyIndexManager(void* manager, int32_t* status);
TESSEL_API void ixCreateIndex(void* manager, const char* indexFileName, int32_t indexMode,
                              int32_t* status);
TESSEL_API void ixOpenIndex(void* manager, const char* indexFileName, int32_t* status);
TESSEL_API void ixCloseIndex(void* manager, int32_t* status);
TESSEL_API void ixNumberOfRecordsInIndex(void* manager, uint32_t* records, int32_t* status);
TESSEL_API void ixOptomizeIndex(void* manager, int32_t segmentCount, int32_t* status);

/* Indexing. The session's word table lives in the three caller buffers, which must last until
 * the session ends; a null buffer is replaced by 60000 bytes of the engine's own. A buffer given
 * holds at least 8 bytes, and the two largest at least 277 (the entry of a 255-byte word), or
 * the session is refused with -20. The words are added to the table on a thread of the
 * session's, a few thousand words behind the calls: a failure there (a full disk) is answered
 * by a later ixIndexWord or ixIncrementRecord, or at the latest by ixEndIndexingSession, and
 * the session takes no more words. */
TESSEL_API void* ixStartIndexingSession(void* manager, void* buffer1, int32_t size1,
                                        void* buffer2, int32_t size2, void* buffer3,
                                        int32_t size3, int32_t* status);
TESSEL_API void ixIndexWord(void* session, WordKey* word, int32_t* status);
TESSEL_API void ixIndexWordSpecial(void* session, WordKey* word, int32_t special,
                                   int32_t ignored, int32_t* status);
TESSEL_API void ixIncrementRecord(void* session, WordKey* word, int32_t* status);
TESSEL_API void ixEndIndexingSession(void* manager, void* session, WordKey* word,
                                     int32_t* status);

/* Retrieval. */
TESSEL_API void ixStartRetrievalSession(void* manager, int32_t* status);
TESSEL_API void ixEndRetrievalSession(void* manager, int32_t* status);
TESSEL_API void* ixProcessQuery(void* manager, const char* operators, const char* query,
                                int32_t* status);
TESSEL_API void* ixGetCurrentQueryVector(void* manager, KeyRecord* cursor, int32_t* status);

/* Key browsing. Keys are copied out as a length byte followed by the characters. */
TESSEL_API void ixFindKey(void* manager, KeyRecord* cursor, const unsigned char* key,
                          int32_t* found, uint32_t* records, uint32_t* hits, int32_t* status);
TESSEL_API void ixCurrentKey(void* manager, KeyRecord* cursor, unsigned char* key,
                             uint32_t* records, uint32_t* hits, int32_t* status);
TESSEL_API void ixNextKey(void* manager, KeyRecord* cursor, unsigned char* key,
                          uint32_t* records, uint32_t* hits, int32_t* status);
TESSEL_API void ixPreviousKey(void* manager, KeyRecord* cursor, unsigned char* key,
                              uint32_t* records, uint32_t* hits, int32_t* status);

/* Result vectors. */
TESSEL_API void* ixCreateResultVector(int32_t* status);
TESSEL_API void ixDeleteResultVector(void* vector, int32_t* status);
TESSEL_API void ixVectorRewind(void* vector, int32_t* status);
TESSEL_API void ixVectorAddHit(void* vector, uint32_t record, uint32_t word, int32_t* status);
TESSEL_API void ixVectorCurrentHit(void* vector, uint32_t* record, uint32_t* word,
                                   uint32_t* weight, int32_t* status);
TESSEL_API void ixVectorNextHit(void* vector, uint32_t* record, uint32_t* word,
                                uint32_t* weight, int32_t* status);
TESSEL_API void ixVectorNextRecord(void* vector, uint32_t* record, uint32_t* word,
                                   uint32_t* weight, int32_t* status);
TESSEL_API void ixVectorPreviousHit(void* vector, uint32_t* record, uint32_t* word,
                                    uint32_t* weight, int32_t* status);
TESSEL_API void ixVectorPreviousRecord(void* vector, uint32_t* record, uint32_t* word,
                                       uint32_t* weight, int32_t* status);
TESSEL_API void ixNumHits(void* vector, uint32_t* hits, uint32_t* records, uint32_t* positions,
                          int32_t* status);
/* The set operations read each operand from its current hit to its end (rewind it to combine
 * it whole) and leave both the caller's; the result is a new vector. */
TESSEL_API void* ixVectorAnd(void* a, void* b, int32_t* status);
TESSEL_API void* ixVectorOr(void* a, void* b, int32_t* status);
TESSEL_API void* ixVectorNot(void* a, void* b, int32_t* status);

/* Utilities. */
TESSEL_API void ixConvertQuery(const char* query, char* output);
TESSEL_API int32_t ixStemEnglishWord(char* output, const char* word);
TESSEL_API void ixGetStatusMessage(const int32_t* status, char* output);

#ifdef __cplusplus
}
#endif

#endif /* TESSEL32_H */
