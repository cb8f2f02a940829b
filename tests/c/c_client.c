/* Creates and destroys an index manager through the public header, compiled as C. */
#include <stdio.h>

#include "tessel32.h"

int main(void) {
  int32_t status = -99;
  void* manager = ixCreateIndexManager(&status);
  if (manager == NULL || status != IX_OK) {
    fprintf(stderr, "ixCreateIndexManager: status %d\n", (int)status);
    return 1;
  }
  ixDestroyIndexManager(manager, &status);
  if (status != IX_OK) {
    fprintf(stderr, "ixDestroyIndexManager: status %d\n", (int)status);
    return 1;
  }
  char message[IX_STATUS_MESSAGE_SIZE];
  ixGetStatusMessage(&status, message);
  printf("%s\n", message);
  return 0;
}
