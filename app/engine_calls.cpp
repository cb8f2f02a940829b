#include "engine_calls.h"

#include "tessel32.h"

namespace tessel {

void* EngineCalls::CreateIndexManager(int32_t* status) { return ixCreateIndexManager(status); }

void EngineCalls::DestroyIndexManager(void* manager, int32_t* status) {
  ixDestroyIndexManager(manager, status);
}

void EngineCalls::CloseIndex(void* manager, int32_t* status) { ixCloseIndex(manager, status); }

void EngineCalls::EndRetrievalSession(void* manager, int32_t* status) {
  ixEndRetrievalSession(manager, status);
}

void EngineCalls::GetStatusMessage(const int32_t* status, char* output) {
  ixGetStatusMessage(status, output);
}

}  // namespace tessel
