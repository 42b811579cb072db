#ifndef PLATFORM_JNI_FAKEJNI_H
#define PLATFORM_JNI_FAKEJNI_H

// An in-process JNIEnv for tests that cannot start a JVM (the handset ABI
// under qemu, sanitizer builds). It knows just enough JNI to host the
// components' native methods and the bitmap stand-in: objects with int,
// boolean and object fields, direct byte buffers and UTF strings.
// Calling any other JNI function crashes the test on purpose.

#include <jni.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class FakeJni {
 public:
  FakeJni();
  ~FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JNIEnv* env() { return &env_; }

  // An android.graphics.Bitmap-shaped object with packed RGBA pixels owned
  // by this FakeJni.
  jobject NewBitmap(int width, int height);
  std::vector<unsigned char>& Pixels(jobject bitmap);
  void SetFailLock(jobject bitmap, bool fail);
  int LockCount(jobject bitmap);  // held locks
  int LockCalls(jobject bitmap);  // successful lock calls

  jstring NewString(const std::string& utf);
  // Strings handed out by GetStringUTFChars and not yet released.
  int OutstandingStrings() const { return outstanding_strings_; }

  struct Object;

 private:
  static FakeJni* Self(JNIEnv* env);

  JNINativeInterface_ table_;
  JNIEnv env_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::map<std::string, std::unique_ptr<std::string>> field_ids_;
  int outstanding_strings_ = 0;

  friend struct FakeJniCalls;
};

#endif
