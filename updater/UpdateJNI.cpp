// JNI methods of com.nimbra.updata.jni.updateJNI. Java strings become
// modified UTF-8 copies for the module; a string that cannot be converted
// (null included) answers 35.

#include <jni.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "LocalInfo.h"
#include "UpdateModule.h"
#include "UpdaterCodes.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"

// C linkage and default visibility let the JVM find these functions by their JNI names.
#define HALYARD_JNI extern "C" __attribute__((visibility("default")))

namespace {

// One converted Java string, released when it goes out of scope.
class JavaUtf {
 public:
  // A null Java string is never passed to GetStringUTFChars; chars_ stays null, as it does when
  // conversion fails, so ok() reports both cases.
  JavaUtf(JNIEnv* env, jstring s) : env_(env), s_(s) {
    if (s_ != nullptr) chars_ = env_->GetStringUTFChars(s_, nullptr);
  }
  ~JavaUtf() {
    // Only characters that were actually obtained are released.
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(s_, chars_);
  }
  JavaUtf(const JavaUtf&) = delete;
  JavaUtf& operator=(const JavaUtf&) = delete;

  bool ok() const { return chars_ != nullptr; }
  const char* c_str() const { return chars_; }
  // Valid only when ok(); the length is the byte count the JVM reports for the modified UTF-8
  // form.
  std::string str() const {
    return std::string(chars_, static_cast<size_t>(env_->GetStringUTFLength(s_)));
  }

 private:
  JNIEnv* env_;
  jstring s_;
  const char* chars_ = nullptr;
};

}  // namespace

HALYARD_JNI jint JNICALL Java_com_nimbra_updata_jni_updateJNI_InitUpdateModule(
    JNIEnv* env, jobject, jint reserved, jstring workDir, jstring appVersionName,
    jint appVersionBuild, jint appVersionCode, jstring deviceType, jstring deviceId,
    jstring marketId, jint cgiVersion, jint os, jint osVersion, jint platform, jint appPlatform,
    jstring serverHost, jint serverPort, jstring hostHeader) {
  // All seven strings are converted before any allocation. On any failure, 35 is returned and the
  // destructors release the strings that did convert.
  JavaUtf dir(env, workDir), name(env, appVersionName), type(env, deviceType), id(env, deviceId),
      market(env, marketId), host(env, serverHost), hostHead(env, hostHeader);
  if (!dir.ok() || !name.ok() || !type.ok() || !id.ok() || !market.ok() || !host.ok() ||
      !hostHead.ok()) {
    return kUpdJavaString;
  }
  HalyardLog("path:%s", dir.c_str());
  // Ownership passes to UpdateModuleInit, which deletes the object on every path where the module
  // does not adopt it.
  LocalInfo* info = new LocalInfo;
  info->kind = 1;
  info->os = os;
  info->osVersion = osVersion;
  info->platform = platform;
  info->appVersionName = name.str();
  info->appVersionCode = appVersionCode;
  info->appVersionBuild = appVersionBuild;
  info->appPlatform = appPlatform;
  info->deviceId = id.str();
  info->deviceType = type.str();
  info->marketId = market.str();
  info->cgiVersion = cgiVersion;
  // The updater version comes from the library itself, not from Java.
  info->updaterVersion = g_UpdateModuleVersion;
  info->serverHost = host.str();
  // Only the low 16 bits are kept: 65616 becomes 80.
  info->serverPort = static_cast<uint16_t>(serverPort & 0xffff);
  info->hostHeader = hostHead.str();
  // dir's characters stay valid for the whole call, since dir is destroyed only after the return
  // value is computed.
  return UpdateModuleInit(reserved, dir.c_str(), info);
}

HALYARD_JNI jint JNICALL Java_com_nimbra_updata_jni_updateJNI_SetCurrentAPKFileVersion(
    JNIEnv* env, jobject, jstring name, jstring version) {
  JavaUtf n(env, name), v(env, version);
  if (!n.ok() || !v.ok()) return kUpdJavaString;
  HalyardLog("set file version:%s_%s:", n.c_str(), v.c_str());
  return UpdateModuleSetVersion(n.c_str(), v.c_str());
}

HALYARD_JNI jstring JNICALL Java_com_nimbra_updata_jni_updateJNI_SearchLoadFileIsUpdate(
    JNIEnv* env, jobject, jstring name) {
  JavaUtf n(env, name);
  // A null or unconvertible name gives Java a null string, not a code.
  if (!n.ok()) return nullptr;
  // 256 zeroed bytes, the size UpdateModuleSearch writes into.
  char* out = static_cast<char*>(calloc(1, 256));
  if (out == nullptr) return nullptr;
  int ret = UpdateModuleSearch(n.c_str(), out);
  if (ret != 0) {
    HalyardLog("return:%d", ret);
    // On failure Java gets an empty string, with the code only logged.
    out[0] = '\0';
  }
  // NewStringUTF copies `out`, so the buffer can be freed below; its null result is passed back as
  // it is.
  jstring result = env->NewStringUTF(out);
  if (result == nullptr) HalyardLog("jstring trans error");
  free(out);
  return result;
}

HALYARD_JNI jint JNICALL Java_com_nimbra_updata_jni_updateJNI_CloseUpdateModule(JNIEnv*, jobject) {
  return UpdateModuleClose();
}
