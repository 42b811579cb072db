/*
 * Holds the four entry points, each run entirely under one process-wide mutex taken by EntryGuard,
 * so start, version, search and close never overlap on the CheckFile singleton. Version and search
 * create the singleton if it is absent, while close only looks it up.
 */
#include "UpdateModule.h"

#include <pthread.h>

#include "CheckFile.h"
#include "LocalInfo.h"
#include "UpdaterCodes.h"

namespace {

// Statically initialised, so no set-up call has to run before the first entry point.
pthread_mutex_t g_entryLock = PTHREAD_MUTEX_INITIALIZER;

class EntryGuard {
 public:
  EntryGuard() { pthread_mutex_lock(&g_entryLock); }
  ~EntryGuard() { pthread_mutex_unlock(&g_entryLock); }
};

}  // namespace

int UpdateModuleInit(int reserved, const char* workDir, LocalInfo* info) {
  EntryGuard guard;
  CheckFile* module = CheckFile::CreateInstance();
  if (module == nullptr) {
    delete info;
    return NET_ERR_NO_MEMORY;
  }
  bool adopted = false;
  int ret = module->InitCheckFile(reserved, workDir, info, &adopted);
  // `info` is either adopted by InitCheckFile or deleted here, on success and failure alike.
  if (!adopted) delete info;
  if (ret != 0) {
    // Nothing stays half started: what did start is stopped and freed, so
    // every later call finds the module not started, and the next start
    // tries again from the beginning.
    module->Stop();
    module->UnInitCheckFile();
    CheckFile::ReleaseInstance();
  }
  return ret;
}

int UpdateModuleSetVersion(const char* name, const char* version) {
  EntryGuard guard;
  CheckFile* module = CheckFile::CreateInstance();
  if (module == nullptr) return NET_ERR_NO_MEMORY;
  // A missing argument answers 2 only once the module is initialised; before that it is ignored
  // with 0.
  if (name == nullptr || version == nullptr) return module->IsInitialized() ? NET_ERR_ARGUMENT : 0;
  return module->SetCurrentAPKFileVersion(name, version);
}

int UpdateModuleSearch(const char* name, char* out) {
  EntryGuard guard;
  // Cleared first, so every early return leaves the caller an empty string.
  out[0] = '\0';
  CheckFile* module = CheckFile::CreateInstance();
  if (module == nullptr || name == nullptr) return 0;
  int ret = module->CheckFileIsUpdate(name, out);
  if (ret != 0) out[0] = '\0';
  return ret;
}

int UpdateModuleClose() {
  EntryGuard guard;
  CheckFile* module = CheckFile::GetInstance();
  // Closing a module that was never created, or was already released, is a no-op returning 0.
  if (module == nullptr) return 0;
  module->Stop();
  module->UnInitCheckFile();
  CheckFile::ReleaseInstance();
  return 0;
}
