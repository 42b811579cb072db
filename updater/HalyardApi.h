#ifndef HALYARD_HALYARDAPI_H
#define HALYARD_HALYARDAPI_H

// The plain functions libhalyard.so exports for native callers: the same
// four operations as the JNI class com.nimbra.updata.jni.updateJNI, with
// NUL-terminated UTF-8 strings. InitUpdateModule must return before other
// threads call in.

#ifdef __cplusplus
extern "C" {
#endif

// Starts the module (0), or answers a start-up code. A second call answers
// 0 and keeps the first description. serverPort is masked to 16 bits.
int InitUpdateModule(int reserved, const char* workDir, const char* appVersionName,
                     int appVersionBuild, int appVersionCode, const char* deviceType,
                     const char* deviceId, const char* marketId, int cgiVersion, int os,
                     int osVersion, int platform, int appPlatform, const char* serverHost,
                     int serverPort, const char* hostHeader);
// The application runs `version` of the file `name`.
int SetCurrentAPKFileVersion(const char* name, const char* version);
// A 256-byte buffer (free it with free()) holding the path to load or an
// empty string for the application's own file; null when the lookup failed.
char* SearchLoadFileIsUpdate(char* name);
// Stops every thread and frees the module. Returns 0.
int CloseUpdateModule(void);

#ifdef __cplusplus
}
#endif

#endif
