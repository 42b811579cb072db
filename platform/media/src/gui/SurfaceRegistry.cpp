// Surface tokens: stand-ins for Java surface objects in tests without a JVM.

#include <android/log.h>

#include <map>
#include <mutex>

#include "gui/TestWindowImpl.h"

namespace android {

namespace {

// A heap object whose own address serves as the token handed out as a jobject.
struct Token {
  ANativeWindow* window;
};

std::mutex g_lock;
// Maps token address to token, guarded by g_lock; a token is freed only when its window is
// destroyed.
std::map<const void*, Token*>& Tokens() {
  static std::map<const void*, Token*> tokens;
  return tokens;
}

}  // namespace

sp<ANativeWindow> WindowFromSurfaceToken(const void* token) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Tokens().find(token);
  if (it == Tokens().end()) return nullptr;
  // Building an sp from the raw pointer takes a new strong reference for the caller.
  return sp<ANativeWindow>(it->second->window);
}

sp<ANativeWindow> WindowFromJavaSurface(JNIEnv* env, jobject surface) {
  if (!surface) return nullptr;
  // Tokens are checked first and never reach JNI, which also lets a null env work for tokens.
  sp<ANativeWindow> window = WindowFromSurfaceToken(surface);
  if (window != nullptr || !env) return window;
  jclass cls = env->GetObjectClass(surface);
  jfieldID field = cls ? env->GetFieldID(cls, "mNativeObject", "J") : nullptr;
  if (!field) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    __android_log_print(ANDROID_LOG_ERROR, "Surface", "not an android.view.Surface");
    return nullptr;
  }
  auto* w = reinterpret_cast<ANativeWindow*>((intptr_t)env->GetLongField(surface, field));
  // The field value counts only while it names a live test window; zero or a stale value gives
  // null.
  return w && IsTestWindow(w) ? sp<ANativeWindow>(w) : sp<ANativeWindow>();
}

void ForgetSurfaceTokens(ANativeWindow* window) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (auto it = Tokens().begin(); it != Tokens().end();) {
    if (it->second->window == window) {
      delete it->second;
      it = Tokens().erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace android

namespace media_testing {

// Returns the same token for a window on every call and creates it only once; the token takes no
// reference on the window.
jobject SurfaceToken(ANativeWindow* window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(android::g_lock);
  for (auto& kv : android::Tokens()) {
    if (kv.second->window == window) return (jobject)kv.first;
  }
  auto* token = new android::Token{window};
  android::Tokens()[token] = token;
  return (jobject)token;
}

}  // namespace media_testing
