/* A client built against the installed library: it indexes two records, finds a word in the
 * second and prints "records=2 hits=1 stem=index". */
#include <stdio.h>
#include <string.h>

#include <tessel32.h>

static void add_word(void* session, const char* text, int32_t* status) {
  WordKey word;
  /* Zeroing the whole key first means the bytes after the word are not stack leftovers. The word
     is copied without its terminator, so length alone marks its end. */
  memset(&word, 0, sizeof word);
  word.length = (uint8_t)strlen(text);
  memcpy(word.characters, text, word.length);
  ixIndexWord(session, &word, status);
}

int main(int argc, char** argv) {
  /* Static storage keeps these 180,000 bytes off the stack and alive for the whole run of the
     session that is handed them. */
  static unsigned char buffers[3][60000];
  WordKey last;
  int32_t status = 0;
  uint32_t records = 0, hits = 0, hit_records = 0, positions = 0;
  char stem[32];
  void* manager = ixCreateIndexManager(&status);
  if (argc < 2) return 2;
  ixCreateIndex(manager, argv[1], RECORD_MODE, &status);
  ixOpenIndex(manager, argv[1], &status);
  void* session = ixStartIndexingSession(manager, buffers[0], 60000, buffers[1], 60000,
                                         buffers[2], 60000, &status);
  add_word(session, "alpha", &status);
  memset(&last, 0, sizeof last);
  ixIncrementRecord(session, &last, &status);
  /* The record was stepped on after "alpha", so "beta" lands in record 2. That gives the totals of
     two records and one hit. */
  add_word(session, "beta", &status);
  ixEndIndexingSession(manager, session, &last, &status);
  ixStartRetrievalSession(manager, &status);
  ixNumberOfRecordsInIndex(manager, &records, &status);
  /* The query spells its word as the hex of its ASCII bytes: 62 65 74 61 is "beta". */
  void* vector = ixProcessQuery(manager, "|&!", "0x62657461", &status);
  if (status < 0) return 1;
  ixNumHits(vector, &hits, &hit_records, &positions, &status);
  ixDeleteResultVector(vector, &status);
  ixEndRetrievalSession(manager, &status);
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
  ixStemEnglishWord(stem, "indexing");
  printf("records=%u hits=%u stem=%s\n", records, hits, stem);
  return 0;
}
