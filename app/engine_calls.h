// EngineCalls: the program's road to the engine. Every call the main window makes to
// tessel32 goes through one of these members, which forward to the exported function of the
// same name; the program holds one for its whole run. Tests derive from it to count or refuse
// calls. The indexing driver is handed the manager handle and calls the engine itself.
#pragma once

#include <cstdint>

namespace tessel {

class EngineCalls {
 public:
  EngineCalls() = default;
  virtual ~EngineCalls() = default;
  EngineCalls(const EngineCalls&) = delete;
  EngineCalls& operator=(const EngineCalls&) = delete;

  virtual void* CreateIndexManager(int32_t* status);
  virtual void DestroyIndexManager(void* manager, int32_t* status);
  virtual void CloseIndex(void* manager, int32_t* status);
  virtual void EndRetrievalSession(void* manager, int32_t* status);
  virtual void GetStatusMessage(const int32_t* status, char* output);
  virtual void OpenIndex(void* manager, const char* index_file_name, int32_t* status);
  virtual void StartRetrievalSession(void* manager, int32_t* status);
  virtual void ConvertQuery(const char* query, char* output);
  virtual void* ProcessQuery(void* manager, const char* operators, const char* query,
                             int32_t* status);
  virtual void DeleteResultVector(void* vector, int32_t* status);
  virtual void NumHits(void* vector, uint32_t* hits, uint32_t* records, uint32_t* positions,
                       int32_t* status);
  virtual void VectorCurrentHit(void* vector, uint32_t* record, uint32_t* word,
                                uint32_t* weight, int32_t* status);
  virtual void VectorNextHit(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                             int32_t* status);
  virtual void VectorPreviousHit(void* vector, uint32_t* record, uint32_t* word,
                                 uint32_t* weight, int32_t* status);
  virtual void VectorNextRecord(void* vector, uint32_t* record, uint32_t* word,
                                uint32_t* weight, int32_t* status);
  virtual void VectorPreviousRecord(void* vector, uint32_t* record, uint32_t* word,
                                    uint32_t* weight, int32_t* status);
  virtual void VectorRewind(void* vector, int32_t* status);
};

}  // namespace tessel
