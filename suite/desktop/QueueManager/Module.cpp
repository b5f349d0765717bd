// QueueManagerC.dll: the queue manager object a report window opens the
// report designer with.

#include "suite/desktop/QueueManager/QueueManager.h"

extern "C" __attribute__((visibility("default"))) void CreateQueueManager(
    const char*, platform::DispatchPtr* result) {
  *result = queuemanager::NewQueueManager();
}
