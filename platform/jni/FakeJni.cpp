/*
 * Emulates a JNIEnv in process. The constructor zeroes a function table, fills in the calls
 * FakeJniCalls implements, points env_ at it and makes this instance the one the static calls
 * reach through Self. Objects are heap records owned by objects_; a handle is the record's address
 * cast to jobject, jclass or jstring. A field ID is the address of an interned name in field_ids_,
 * so a field access is a lookup by name in the object's own maps. NewBitmap creates the fields
 * that the bitmap library reads and updates, and the test helpers read and set those same fields.
 */
#include "FakeJni.h"

#include <cstdlib>
#include <cstring>

// A single record type serves bitmaps, byte buffers and strings. Fields are looked up by name, not
// by class or signature.
struct FakeJni::Object {
  std::string class_name;
  std::map<std::string, jint> ints;
  std::map<std::string, jboolean> booleans;
  std::map<std::string, jobject> objects;
  std::vector<unsigned char> bytes;  // direct buffer storage or string bytes
};

namespace {
FakeJni* g_current = nullptr;  // one FakeJni per test at a time

// Valid only for handles made by this file, which are Object addresses.
FakeJni::Object* AsObject(jobject o) { return reinterpret_cast<FakeJni::Object*>(o); }
// The jfieldID must come from GetFieldID, which hands out the address of an interned std::string.
const std::string& FieldName(jfieldID id) { return *reinterpret_cast<std::string*>(id); }
}  // namespace

// The JNI functions the fake implements.
struct FakeJniCalls {
  // The class handle is the object itself. GetFieldID ignores it, so field IDs depend only on the
  // name.
  static jclass GetObjectClass(JNIEnv*, jobject obj) { return reinterpret_cast<jclass>(obj); }

  // The same name yields the same ID on every call and the ID is never null, so LookUp in
  // jnigraphics.c never sees a failed lookup. The signature is ignored.
  static jfieldID GetFieldID(JNIEnv* env, jclass, const char* name, const char*) {
    FakeJni* self = FakeJni::Self(env);
    // operator[] inserts an empty pointer on first use, and the name is allocated only then.
    auto& slot = self->field_ids_[name];
    if (!slot) slot.reset(new std::string(name));
    return reinterpret_cast<jfieldID>(slot.get());
  }

  // map operator[] inserts zero for an unknown name, so reading a field that was never set returns
  // 0 and creates it.
  static jint GetIntField(JNIEnv*, jobject obj, jfieldID id) { return AsObject(obj)->ints[FieldName(id)]; }
  static void SetIntField(JNIEnv*, jobject obj, jfieldID id, jint v) { AsObject(obj)->ints[FieldName(id)] = v; }
  static jboolean GetBooleanField(JNIEnv*, jobject obj, jfieldID id) {
    return AsObject(obj)->booleans[FieldName(id)];
  }
  static jobject GetObjectField(JNIEnv*, jobject obj, jfieldID id) { return AsObject(obj)->objects[FieldName(id)]; }

  // A buffer with no bytes reports a null address, which AndroidBitmap_lockPixels turns into
  // ALLOCATION_FAILED.
  static void* GetDirectBufferAddress(JNIEnv*, jobject buf) {
    FakeJni::Object* o = AsObject(buf);
    return o->bytes.empty() ? nullptr : o->bytes.data();
  }
  static jlong GetDirectBufferCapacity(JNIEnv*, jobject buf) {
    return static_cast<jlong>(AsObject(buf)->bytes.size());
  }

  // No fake call raises an exception, so nothing is ever pending.
  static jboolean ExceptionCheck(JNIEnv*) { return JNI_FALSE; }
  static void ExceptionClear(JNIEnv*) {}
  static jthrowable ExceptionOccurred(JNIEnv*) { return nullptr; }

  // A null string returns null and is not counted. Otherwise each call adds one outstanding copy:
  // a malloc'd, NUL-terminated copy of the bytes, e.g. 4 bytes for "abc".
  static const char* GetStringUTFChars(JNIEnv* env, jstring s, jboolean* is_copy) {
    if (s == nullptr) return nullptr;
    FakeJni::Self(env)->outstanding_strings_++;
    if (is_copy) *is_copy = JNI_TRUE;
    FakeJni::Object* o = AsObject(s);
    char* copy = static_cast<char*>(std::malloc(o->bytes.size() + 1));
    std::memcpy(copy, o->bytes.data(), o->bytes.size());
    copy[o->bytes.size()] = '\0';
    return copy;
  }
  // Pairs with GetStringUTFChars; once every copy is released, OutstandingStrings is back to zero.
  static void ReleaseStringUTFChars(JNIEnv* env, jstring, const char* chars) {
    FakeJni::Self(env)->outstanding_strings_--;
    std::free(const_cast<char*>(chars));
  }
  // The length is in bytes, without a terminator.
  static jsize GetStringUTFLength(JNIEnv*, jstring s) { return static_cast<jsize>(AsObject(s)->bytes.size()); }
  // A null argument yields an empty string object rather than null.
  static jstring NewStringUTF(JNIEnv* env, const char* utf) { return FakeJni::Self(env)->NewString(utf ? utf : ""); }
  // References are never dropped; every object lives until this FakeJni is destroyed.
  static void DeleteLocalRef(JNIEnv*, jobject) {}
};

FakeJni::FakeJni() {
  // Zeroing the table first leaves each entry that is not assigned below as null.
  std::memset(&table_, 0, sizeof table_);
  table_.GetObjectClass = FakeJniCalls::GetObjectClass;
  table_.GetFieldID = FakeJniCalls::GetFieldID;
  table_.GetIntField = FakeJniCalls::GetIntField;
  table_.SetIntField = FakeJniCalls::SetIntField;
  table_.GetBooleanField = FakeJniCalls::GetBooleanField;
  table_.GetObjectField = FakeJniCalls::GetObjectField;
  table_.GetDirectBufferAddress = FakeJniCalls::GetDirectBufferAddress;
  table_.GetDirectBufferCapacity = FakeJniCalls::GetDirectBufferCapacity;
  table_.ExceptionCheck = FakeJniCalls::ExceptionCheck;
  table_.ExceptionClear = FakeJniCalls::ExceptionClear;
  table_.ExceptionOccurred = FakeJniCalls::ExceptionOccurred;
  table_.GetStringUTFChars = FakeJniCalls::GetStringUTFChars;
  table_.ReleaseStringUTFChars = FakeJniCalls::ReleaseStringUTFChars;
  table_.GetStringUTFLength = FakeJniCalls::GetStringUTFLength;
  table_.NewStringUTF = FakeJniCalls::NewStringUTF;
  table_.DeleteLocalRef = FakeJniCalls::DeleteLocalRef;
  env_.functions = &table_;
  // The most recently constructed instance becomes current.
  g_current = this;
}

FakeJni::~FakeJni() {
  // Only the current instance clears the pointer, so destroying some other instance leaves Self
  // unchanged.
  if (g_current == this) g_current = nullptr;
}

// The env argument is ignored; every call reaches the current instance.
FakeJni* FakeJni::Self(JNIEnv*) { return g_current; }

jobject FakeJni::NewBitmap(int width, int height) {
  objects_.emplace_back(new Object);
  Object* buffer = objects_.back().get();
  buffer->class_name = "java/nio/ByteBuffer";
  // The size is computed in size_t, e.g. 2x3 gives 24 bytes, and width 0 gives 0, so one byte is
  // kept.
  size_t size = static_cast<size_t>(width) * height * 4;
  buffer->bytes.assign(size > 0 ? size : 1, 0);  // a direct buffer is never empty
  objects_.emplace_back(new Object);
  Object* bitmap = objects_.back().get();
  bitmap->class_name = "android/graphics/Bitmap";
  bitmap->ints["mWidth"] = width;
  bitmap->ints["mHeight"] = height;
  // Packed rows, e.g. width 2 gives stride 8.
  bitmap->ints["mStride"] = width * 4;
  // 1 is ANDROID_BITMAP_FORMAT_RGBA_8888 in android/bitmap.h.
  bitmap->ints["mFormat"] = 1;
  bitmap->ints["mLockCount"] = 0;
  bitmap->ints["mLockCalls"] = 0;
  bitmap->booleans["mFailLock"] = JNI_FALSE;
  // AndroidBitmap_lockPixels reaches the bytes through this object field and then
  // GetDirectBufferAddress.
  bitmap->objects["mPixels"] = reinterpret_cast<jobject>(buffer);
  return reinterpret_cast<jobject>(bitmap);
}

// This is the same storage lockPixels returns, so writes through either side are visible to the
// other. The reference lives as long as this FakeJni does.
std::vector<unsigned char>& FakeJni::Pixels(jobject bitmap) {
  return AsObject(AsObject(bitmap)->objects["mPixels"])->bytes;
}

void FakeJni::SetFailLock(jobject bitmap, bool fail) { AsObject(bitmap)->booleans["mFailLock"] = fail; }
// Both counters are updated by AndroidBitmap_lockPixels and AndroidBitmap_unlockPixels.
int FakeJni::LockCount(jobject bitmap) { return AsObject(bitmap)->ints["mLockCount"]; }
int FakeJni::LockCalls(jobject bitmap) { return AsObject(bitmap)->ints["mLockCalls"]; }

jstring FakeJni::NewString(const std::string& utf) {
  objects_.emplace_back(new Object);
  Object* s = objects_.back().get();
  s->class_name = "java/lang/String";
  // The bytes are stored without a terminator; GetStringUTFChars adds one to each copy.
  s->bytes.assign(utf.begin(), utf.end());
  return reinterpret_cast<jstring>(s);
}
