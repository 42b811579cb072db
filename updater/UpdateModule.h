#ifndef HALYARD_UPDATEMODULE_H
#define HALYARD_UPDATEMODULE_H

// The four operations behind both faces of the library (JNI methods and
// plain exported functions). They act on the one CheckFile object and are
// serialised against each other, so a close never races a lookup.

struct LocalInfo;

// Starts the module; takes ownership of `info`. 0, 3, or a start-up code.
// A start that fails leaves the module not started (whatever it had started
// is stopped and freed), so a later start tries again from the beginning.
int UpdateModuleInit(int reserved, const char* workDir, LocalInfo* info);
// Forwards a running version; 0 when the module is not started.
int UpdateModuleSetVersion(const char* name, const char* version);
// Which file to load for `name`: 0 with `out` (256 bytes) empty or holding
// the full path, or the store's code with `out` cleared.
int UpdateModuleSearch(const char* name, char* out);
// Stops and frees the module. Always 0.
int UpdateModuleClose();

#endif
