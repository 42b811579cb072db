/*
 * Declares the JNI value and reference types, the two function tables through which native code
 * reaches a running JVM, and the library entry points. Native code receives a JNIEnv* for the
 * current thread. In C++ it calls member functions of _JNIEnv, each of which passes this to the
 * matching pointer in the table the JVM filled in; C code dereferences the table itself. The JVM
 * reads the tables by slot position, so adding, removing or moving a slot shifts every later
 * entry. A JNIEnv must not be handed to another thread, while a JavaVM pointer can be shared.
 */
#ifndef JNI_H_
#define JNI_H_

// The Java Native Interface as the handset's native build sees it: the
// primitive and reference types, the interface function table of JNIEnv and
// the invocation interface of JavaVM, in the order every JVM lays them
// out (four reserved slots, then GetVersion at index 4 up to
// GetObjectRefType at index 232). In C++ the reference types are the classes
// _jobject, _jclass, ... and JNIEnv is the struct _JNIEnv, so a function
// taking (JNIEnv*, jobject) is exported with the parameter types
// P7_JNIEnv and P8_jobject. Any standard JVM can call native code built
// against this header.

#include <stdarg.h>
#include <stdint.h>

// Primitive types.
typedef uint8_t jboolean;
// Widths match the Java types: jbyte, jshort, jint and jlong are signed 8, 16, 32 and 64 bits,
// jchar is an unsigned 16-bit UTF-16 code unit, and jboolean is an unsigned byte. A Java char of
// value 0xFFFF is therefore 65535 here, not a negative number.
typedef int8_t jbyte;
typedef uint16_t jchar;
typedef int16_t jshort;
typedef int32_t jint;
typedef int64_t jlong;
typedef float jfloat;
typedef double jdouble;
// Lengths and indexes are signed 32-bit, so no Java array or string has more than 2147483647
// elements, and a size_t from C must be range-checked before it is narrowed to jsize.
typedef jint jsize;

// Reference types.
#ifdef __cplusplus
class _jobject {};
// The classes are empty and never instantiated; only pointers to them are used, as opaque handles
// issued by the JVM. The inheritance lets C++ turn a jclass, jstring or any array type into
// jobject implicitly. Going the other way, for example from a GetObjectField result to jstring,
// needs an explicit static_cast.
class _jclass : public _jobject {};
class _jstring : public _jobject {};
class _jthrowable : public _jobject {};
class _jarray : public _jobject {};
class _jobjectArray : public _jarray {};
class _jbooleanArray : public _jarray {};
class _jbyteArray : public _jarray {};
class _jcharArray : public _jarray {};
class _jshortArray : public _jarray {};
class _jintArray : public _jarray {};
class _jlongArray : public _jarray {};
class _jfloatArray : public _jarray {};
class _jdoubleArray : public _jarray {};

typedef _jobject* jobject;
typedef _jclass* jclass;
typedef _jstring* jstring;
typedef _jthrowable* jthrowable;
typedef _jarray* jarray;
typedef _jobjectArray* jobjectArray;
typedef _jbooleanArray* jbooleanArray;
typedef _jbyteArray* jbyteArray;
typedef _jcharArray* jcharArray;
typedef _jshortArray* jshortArray;
typedef _jintArray* jintArray;
typedef _jlongArray* jlongArray;
typedef _jfloatArray* jfloatArray;
typedef _jdoubleArray* jdoubleArray;
#else
// In C every reference type is the same pointer type, so the compiler accepts a jstring where a
// jclass is expected; only the C++ hierarchy above catches that mix-up.
struct _jobject;

typedef struct _jobject* jobject;
typedef jobject jclass;
typedef jobject jstring;
typedef jobject jthrowable;
typedef jobject jarray;
typedef jarray jobjectArray;
typedef jarray jbooleanArray;
typedef jarray jbyteArray;
typedef jarray jcharArray;
typedef jarray jshortArray;
typedef jarray jintArray;
typedef jarray jlongArray;
typedef jarray jfloatArray;
typedef jarray jdoubleArray;
#endif
// A weak global reference has the same type as any other reference, so only the call that made it
// tells them apart. A jweak from NewWeakGlobalRef is freed with DeleteWeakGlobalRef, and
// IsSameObject(ref, NULL) returns JNI_TRUE once its object has been collected.
typedef jobject jweak;

struct _jfieldID;
// These are pointers to incomplete structs, so they can only be stored and handed back to the JVM,
// never dereferenced. Field and method IDs are not references: they need no Delete call and stay
// valid while their class stays loaded, so they can be looked up once and cached.
typedef struct _jfieldID* jfieldID;
struct _jmethodID;
typedef struct _jmethodID* jmethodID;

// Holds one argument for the A call variants. The caller fills an array with one jvalue per
// parameter and sets the member whose type matches that parameter; for a method (IJ)V that is
// args[0].i and args[1].j. No default argument promotion happens here, so a jfloat stays in f.
typedef union jvalue {
  jboolean z;
  jbyte b;
  jchar c;
  jshort s;
  jint i;
  jlong j;
  jfloat f;
  jdouble d;
  jobject l;
} jvalue;

// The answers GetObjectRefType can give; JNIInvalidRefType means the value is not a live reference
// the JVM knows.
typedef enum jobjectRefType {
  JNIInvalidRefType = 0,
  JNILocalRefType = 1,
  JNIGlobalRefType = 2,
  JNIWeakGlobalRefType = 3
} jobjectRefType;

// One entry for RegisterNatives: the Java method name, its JNI type signature, and the C function
// to bind. That function takes JNIEnv*, then jobject (or jclass for a static method), then the
// Java parameters. For example, {"read", "([BII)I", (void*)fn} binds a method int read(byte[],
// int, int).
typedef struct {
  const char* name;
  const char* signature;
  void* fnPtr;
} JNINativeMethod;

// jboolean is unsigned 8-bit, so converting a wider C integer keeps only the low byte and 256
// becomes JNI_FALSE; write x != 0 ? JNI_TRUE : JNI_FALSE instead.
#define JNI_FALSE 0
#define JNI_TRUE 1

// A version keeps the major number in the high 16 bits and the minor number in the low 16, so
// JNI_VERSION_1_6 is major 1, minor 6. GetEnv and JNI_OnLoad take and return these values.
#define JNI_VERSION_1_1 0x00010001
#define JNI_VERSION_1_2 0x00010002
#define JNI_VERSION_1_4 0x00010004
#define JNI_VERSION_1_6 0x00010006

// JNI_OK is zero and every failure is negative. GetEnv reports JNI_EDETACHED when the calling
// thread is not attached, and JNI_EVERSION when the requested version is not supported.
#define JNI_OK 0
#define JNI_ERR (-1)
#define JNI_EDETACHED (-2)
#define JNI_EVERSION (-3)
#define JNI_ENOMEM (-4)
#define JNI_EEXIST (-5)
#define JNI_EINVAL (-6)

// Modes of the Release*ArrayElements functions.
#define JNI_COMMIT 1
// Mode 0 copies the elements back into the Java array and frees the native buffer. JNI_COMMIT
// copies back but keeps the buffer, so a later Release is still needed. JNI_ABORT frees the buffer
// without copying back, which discards changes. When the Get call returned the array's own storage
// rather than a copy, writes are already visible whatever the mode.
#define JNI_ABORT 2

// Gives default visibility so that an entry point stays exported from a shared library built with
// hidden visibility. The JVM finds JNI_OnLoad and Java_ functions by symbol name and throws
// UnsatisfiedLinkError when they are hidden. JNICALL and JNIIMPORT expand to nothing, leaving the
// platform's default calling convention.
#define JNIEXPORT __attribute__((visibility("default")))
#define JNIIMPORT
#define JNICALL

// Declared ahead because the C typedefs of JNIEnv and JavaVM below refer to the tables before they
// are defined.
struct JNINativeInterface;
struct JNIInvokeInterface;

#ifdef __cplusplus
// In C++ the environment and the VM are these structs, so the JNIEnv* a native function receives
// points at an object whose only member is the table pointer.
struct _JNIEnv;
struct _JavaVM;
typedef _JNIEnv JNIEnv;
typedef _JavaVM JavaVM;
#else
// In C the environment is itself the table pointer, so a native function's JNIEnv* is a pointer to
// that pointer and calls are written (*env)->FindClass(env, name). Both languages see the same
// memory, one table pointer, and can share an env.
typedef const struct JNINativeInterface* JNIEnv;
typedef const struct JNIInvokeInterface* JavaVM;
#endif

// The interface function table; every JNIEnv points at one.
struct JNINativeInterface {
  // Placeholders that hold GetVersion at its fixed slot; native code must not read or write them.
  void* reserved0;
  void* reserved1;
  void* reserved2;
  void* reserved3;
  // Returns the interface version as one of the JNI_VERSION_ values, for example 0x00010006 for
  // 1.6.
  jint (JNICALL* GetVersion)(JNIEnv*);
  jclass (JNICALL* DefineClass)(JNIEnv*, const char*, jobject, const jbyte*, jsize);
  // Takes a fully qualified name with slashes, such as java/lang/String, or an array descriptor
  // such as [I. On failure it returns NULL with NoClassDefFoundError pending. The lookup uses the
  // loader of the class whose native method is running, so a thread attached through
  // AttachCurrentThread may not find application classes.
  jclass (JNICALL* FindClass)(JNIEnv*, const char*);
  jmethodID (JNICALL* FromReflectedMethod)(JNIEnv*, jobject);
  jfieldID (JNICALL* FromReflectedField)(JNIEnv*, jobject);
  jobject (JNICALL* ToReflectedMethod)(JNIEnv*, jclass, jmethodID, jboolean);
  jclass (JNICALL* GetSuperclass)(JNIEnv*, jclass);
  jboolean (JNICALL* IsAssignableFrom)(JNIEnv*, jclass, jclass);
  jobject (JNICALL* ToReflectedField)(JNIEnv*, jclass, jfieldID, jboolean);
  // Both only mark an exception as pending and then return; Java throws it when the native method
  // returns, so native code should return promptly. They return JNI_OK on success and a negative
  // value when the exception could not be set.
  jint (JNICALL* Throw)(JNIEnv*, jthrowable);
  jint (JNICALL* ThrowNew)(JNIEnv*, jclass, const char*);
  // While an exception is pending, only a small set of calls may be made, such as
  // ExceptionOccurred, ExceptionCheck, ExceptionClear and the release and delete calls.
  // ExceptionOccurred returns a new local reference to the throwable, or NULL when nothing is
  // pending.
  jthrowable (JNICALL* ExceptionOccurred)(JNIEnv*);
  void (JNICALL* ExceptionDescribe)(JNIEnv*);
  void (JNICALL* ExceptionClear)(JNIEnv*);
  // Reports msg and ends the VM; it does not return.
  void (JNICALL* FatalError)(JNIEnv*, const char*);
  // PushLocalFrame makes a new frame with room for at least capacity local references.
  // PopLocalFrame frees every local reference made since then and returns a new local reference in
  // the outer frame to result, or NULL when result is NULL. Each Push needs exactly one Pop.
  jint (JNICALL* PushLocalFrame)(JNIEnv*, jint);
  jobject (JNICALL* PopLocalFrame)(JNIEnv*, jobject);
  // A global reference keeps its object alive across native calls and threads until
  // DeleteGlobalRef, so each NewGlobalRef needs exactly one matching delete.
  jobject (JNICALL* NewGlobalRef)(JNIEnv*, jobject);
  void (JNICALL* DeleteGlobalRef)(JNIEnv*, jobject);
  // Local references are freed when the native method returns. The JVM guarantees room for only 16
  // at a time unless EnsureLocalCapacity raises that, so a loop that creates one reference per
  // iteration should delete each one when done.
  void (JNICALL* DeleteLocalRef)(JNIEnv*, jobject);
  // Two references to the same object can be different pointers, so compare references with
  // IsSameObject, never with ==.
  jboolean (JNICALL* IsSameObject)(JNIEnv*, jobject, jobject);
  jobject (JNICALL* NewLocalRef)(JNIEnv*, jobject);
  jint (JNICALL* EnsureLocalCapacity)(JNIEnv*, jint);
  // Allocates an instance without running any constructor, so its fields hold Java default values:
  // zero, false or null.
  jobject (JNICALL* AllocObject)(JNIEnv*, jclass);
  // Each call comes in three forms that differ only in how arguments arrive: as C varargs, as a
  // va_list, or as a jvalue array. A constructor is reached by passing the jmethodID of <init>
  // from GetMethodID.
  jobject (JNICALL* NewObject)(JNIEnv*, jclass, jmethodID, ...);
  jobject (JNICALL* NewObjectV)(JNIEnv*, jclass, jmethodID, va_list);
  jobject (JNICALL* NewObjectA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jclass (JNICALL* GetObjectClass)(JNIEnv*, jobject);
  jboolean (JNICALL* IsInstanceOf)(JNIEnv*, jobject, jclass);
  // sig is a JNI method descriptor: the parameter types in parentheses, then the return type. For
  // example, (Ljava/lang/String;I)V means void m(String, int). Use the name <init> for a
  // constructor. The lookup also searches superclasses, and it returns NULL with NoSuchMethodError
  // pending when nothing matches.
  jmethodID (JNICALL* GetMethodID)(JNIEnv*, jclass, const char*, const char*);
  // The type in the call's name must match the method's declared return type: an int method goes
  // through CallIntMethod, and an object or array method through CallObjectMethod, whose result is
  // a new local reference. If the Java method throws, the return value has no meaning and the
  // exception is left pending.
  jobject (JNICALL* CallObjectMethod)(JNIEnv*, jobject, jmethodID, ...);
  jobject (JNICALL* CallObjectMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jobject (JNICALL* CallObjectMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jboolean (JNICALL* CallBooleanMethod)(JNIEnv*, jobject, jmethodID, ...);
  jboolean (JNICALL* CallBooleanMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jboolean (JNICALL* CallBooleanMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jbyte (JNICALL* CallByteMethod)(JNIEnv*, jobject, jmethodID, ...);
  jbyte (JNICALL* CallByteMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jbyte (JNICALL* CallByteMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jchar (JNICALL* CallCharMethod)(JNIEnv*, jobject, jmethodID, ...);
  jchar (JNICALL* CallCharMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jchar (JNICALL* CallCharMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jshort (JNICALL* CallShortMethod)(JNIEnv*, jobject, jmethodID, ...);
  jshort (JNICALL* CallShortMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jshort (JNICALL* CallShortMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jint (JNICALL* CallIntMethod)(JNIEnv*, jobject, jmethodID, ...);
  jint (JNICALL* CallIntMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jint (JNICALL* CallIntMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jlong (JNICALL* CallLongMethod)(JNIEnv*, jobject, jmethodID, ...);
  jlong (JNICALL* CallLongMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jlong (JNICALL* CallLongMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jfloat (JNICALL* CallFloatMethod)(JNIEnv*, jobject, jmethodID, ...);
  jfloat (JNICALL* CallFloatMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jfloat (JNICALL* CallFloatMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  jdouble (JNICALL* CallDoubleMethod)(JNIEnv*, jobject, jmethodID, ...);
  jdouble (JNICALL* CallDoubleMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  jdouble (JNICALL* CallDoubleMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  // For methods returning void; an exception thrown by the method is left pending for
  // ExceptionCheck.
  void (JNICALL* CallVoidMethod)(JNIEnv*, jobject, jmethodID, ...);
  void (JNICALL* CallVoidMethodV)(JNIEnv*, jobject, jmethodID, va_list);
  void (JNICALL* CallVoidMethodA)(JNIEnv*, jobject, jmethodID, const jvalue*);
  // These run the implementation that clazz provides and skip any override in obj's class, as
  // super.m() does in Java. clazz must be obj's class or one of its superclasses, and method must
  // be an ID from that class.
  jobject (JNICALL* CallNonvirtualObjectMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jobject (JNICALL* CallNonvirtualObjectMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jobject (JNICALL* CallNonvirtualObjectMethodA)(
      JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jboolean (JNICALL* CallNonvirtualBooleanMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jboolean (JNICALL* CallNonvirtualBooleanMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jboolean (JNICALL* CallNonvirtualBooleanMethodA)(
      JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jbyte (JNICALL* CallNonvirtualByteMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jbyte (JNICALL* CallNonvirtualByteMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jbyte (JNICALL* CallNonvirtualByteMethodA)(JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jchar (JNICALL* CallNonvirtualCharMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jchar (JNICALL* CallNonvirtualCharMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jchar (JNICALL* CallNonvirtualCharMethodA)(JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jshort (JNICALL* CallNonvirtualShortMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jshort (JNICALL* CallNonvirtualShortMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jshort (JNICALL* CallNonvirtualShortMethodA)(JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jint (JNICALL* CallNonvirtualIntMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jint (JNICALL* CallNonvirtualIntMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jint (JNICALL* CallNonvirtualIntMethodA)(JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jlong (JNICALL* CallNonvirtualLongMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jlong (JNICALL* CallNonvirtualLongMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jlong (JNICALL* CallNonvirtualLongMethodA)(JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jfloat (JNICALL* CallNonvirtualFloatMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jfloat (JNICALL* CallNonvirtualFloatMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jfloat (JNICALL* CallNonvirtualFloatMethodA)(JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jdouble (JNICALL* CallNonvirtualDoubleMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  jdouble (JNICALL* CallNonvirtualDoubleMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  jdouble (JNICALL* CallNonvirtualDoubleMethodA)(
      JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  void (JNICALL* CallNonvirtualVoidMethod)(JNIEnv*, jobject, jclass, jmethodID, ...);
  void (JNICALL* CallNonvirtualVoidMethodV)(JNIEnv*, jobject, jclass, jmethodID, va_list);
  void (JNICALL* CallNonvirtualVoidMethodA)(JNIEnv*, jobject, jclass, jmethodID, const jvalue*);
  jfieldID (JNICALL* GetFieldID)(JNIEnv*, jclass, const char*, const char*);
  // Returns a new local reference, or NULL when the field holds null.
  jobject (JNICALL* GetObjectField)(JNIEnv*, jobject, jfieldID);
  jboolean (JNICALL* GetBooleanField)(JNIEnv*, jobject, jfieldID);
  jbyte (JNICALL* GetByteField)(JNIEnv*, jobject, jfieldID);
  jchar (JNICALL* GetCharField)(JNIEnv*, jobject, jfieldID);
  jshort (JNICALL* GetShortField)(JNIEnv*, jobject, jfieldID);
  jint (JNICALL* GetIntField)(JNIEnv*, jobject, jfieldID);
  jlong (JNICALL* GetLongField)(JNIEnv*, jobject, jfieldID);
  jfloat (JNICALL* GetFloatField)(JNIEnv*, jobject, jfieldID);
  jdouble (JNICALL* GetDoubleField)(JNIEnv*, jobject, jfieldID);
  void (JNICALL* SetObjectField)(JNIEnv*, jobject, jfieldID, jobject);
  void (JNICALL* SetBooleanField)(JNIEnv*, jobject, jfieldID, jboolean);
  void (JNICALL* SetByteField)(JNIEnv*, jobject, jfieldID, jbyte);
  void (JNICALL* SetCharField)(JNIEnv*, jobject, jfieldID, jchar);
  void (JNICALL* SetShortField)(JNIEnv*, jobject, jfieldID, jshort);
  void (JNICALL* SetIntField)(JNIEnv*, jobject, jfieldID, jint);
  void (JNICALL* SetLongField)(JNIEnv*, jobject, jfieldID, jlong);
  void (JNICALL* SetFloatField)(JNIEnv*, jobject, jfieldID, jfloat);
  void (JNICALL* SetDoubleField)(JNIEnv*, jobject, jfieldID, jdouble);
  // Static members use their own IDs. An ID from GetStaticMethodID works only with the CallStatic
  // calls, and an ID from GetMethodID only with the instance calls. These calls take the class
  // instead of an instance.
  jmethodID (JNICALL* GetStaticMethodID)(JNIEnv*, jclass, const char*, const char*);
  jobject (JNICALL* CallStaticObjectMethod)(JNIEnv*, jclass, jmethodID, ...);
  jobject (JNICALL* CallStaticObjectMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jobject (JNICALL* CallStaticObjectMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jboolean (JNICALL* CallStaticBooleanMethod)(JNIEnv*, jclass, jmethodID, ...);
  jboolean (JNICALL* CallStaticBooleanMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jboolean (JNICALL* CallStaticBooleanMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jbyte (JNICALL* CallStaticByteMethod)(JNIEnv*, jclass, jmethodID, ...);
  jbyte (JNICALL* CallStaticByteMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jbyte (JNICALL* CallStaticByteMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jchar (JNICALL* CallStaticCharMethod)(JNIEnv*, jclass, jmethodID, ...);
  jchar (JNICALL* CallStaticCharMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jchar (JNICALL* CallStaticCharMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jshort (JNICALL* CallStaticShortMethod)(JNIEnv*, jclass, jmethodID, ...);
  jshort (JNICALL* CallStaticShortMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jshort (JNICALL* CallStaticShortMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jint (JNICALL* CallStaticIntMethod)(JNIEnv*, jclass, jmethodID, ...);
  jint (JNICALL* CallStaticIntMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jint (JNICALL* CallStaticIntMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jlong (JNICALL* CallStaticLongMethod)(JNIEnv*, jclass, jmethodID, ...);
  jlong (JNICALL* CallStaticLongMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jlong (JNICALL* CallStaticLongMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jfloat (JNICALL* CallStaticFloatMethod)(JNIEnv*, jclass, jmethodID, ...);
  jfloat (JNICALL* CallStaticFloatMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jfloat (JNICALL* CallStaticFloatMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jdouble (JNICALL* CallStaticDoubleMethod)(JNIEnv*, jclass, jmethodID, ...);
  jdouble (JNICALL* CallStaticDoubleMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  jdouble (JNICALL* CallStaticDoubleMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  void (JNICALL* CallStaticVoidMethod)(JNIEnv*, jclass, jmethodID, ...);
  void (JNICALL* CallStaticVoidMethodV)(JNIEnv*, jclass, jmethodID, va_list);
  void (JNICALL* CallStaticVoidMethodA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  // Static field IDs likewise come only from GetStaticFieldID and pair with the GetStatic and
  // SetStatic accessors, which take the class rather than an object.
  jfieldID (JNICALL* GetStaticFieldID)(JNIEnv*, jclass, const char*, const char*);
  jobject (JNICALL* GetStaticObjectField)(JNIEnv*, jclass, jfieldID);
  jboolean (JNICALL* GetStaticBooleanField)(JNIEnv*, jclass, jfieldID);
  jbyte (JNICALL* GetStaticByteField)(JNIEnv*, jclass, jfieldID);
  jchar (JNICALL* GetStaticCharField)(JNIEnv*, jclass, jfieldID);
  jshort (JNICALL* GetStaticShortField)(JNIEnv*, jclass, jfieldID);
  jint (JNICALL* GetStaticIntField)(JNIEnv*, jclass, jfieldID);
  jlong (JNICALL* GetStaticLongField)(JNIEnv*, jclass, jfieldID);
  jfloat (JNICALL* GetStaticFloatField)(JNIEnv*, jclass, jfieldID);
  jdouble (JNICALL* GetStaticDoubleField)(JNIEnv*, jclass, jfieldID);
  void (JNICALL* SetStaticObjectField)(JNIEnv*, jclass, jfieldID, jobject);
  void (JNICALL* SetStaticBooleanField)(JNIEnv*, jclass, jfieldID, jboolean);
  void (JNICALL* SetStaticByteField)(JNIEnv*, jclass, jfieldID, jbyte);
  void (JNICALL* SetStaticCharField)(JNIEnv*, jclass, jfieldID, jchar);
  void (JNICALL* SetStaticShortField)(JNIEnv*, jclass, jfieldID, jshort);
  void (JNICALL* SetStaticIntField)(JNIEnv*, jclass, jfieldID, jint);
  void (JNICALL* SetStaticLongField)(JNIEnv*, jclass, jfieldID, jlong);
  void (JNICALL* SetStaticFloatField)(JNIEnv*, jclass, jfieldID, jfloat);
  void (JNICALL* SetStaticDoubleField)(JNIEnv*, jclass, jfieldID, jdouble);
  // Builds a string from len UTF-16 code units, not bytes, and unicodeChars need not end in a NUL.
  // GetStringLength also counts code units, so a character above U+FFFF counts as 2.
  jstring (JNICALL* NewString)(JNIEnv*, const jchar*, jsize);
  jsize (JNICALL* GetStringLength)(JNIEnv*, jstring);
  const jchar* (JNICALL* GetStringChars)(JNIEnv*, jstring, jboolean*);
  void (JNICALL* ReleaseStringChars)(JNIEnv*, jstring, const jchar*);
  // These use modified UTF-8: the NUL character is written as the two bytes C0 80, and a character
  // above U+FFFF as two three-byte surrogates. Standard UTF-8 with four-byte sequences therefore
  // does not pass through unchanged. GetStringUTFLength returns the byte count, without a
  // terminator.
  jstring (JNICALL* NewStringUTF)(JNIEnv*, const char*);
  jsize (JNICALL* GetStringUTFLength)(JNIEnv*, jstring);
  // Returns a NUL-terminated buffer that must be given back with ReleaseStringUTFChars on the same
  // jstring, even when isCopy reports a copy; isCopy may be NULL. Returns NULL with
  // OutOfMemoryError pending when memory runs out.
  const char* (JNICALL* GetStringUTFChars)(JNIEnv*, jstring, jboolean*);
  void (JNICALL* ReleaseStringUTFChars)(JNIEnv*, jstring, const char*);
  // Works on any array type through the jarray base class.
  jsize (JNICALL* GetArrayLength)(JNIEnv*, jarray);
  // Every slot starts as initialElement, which may be NULL. Elements are then read and written one
  // at a time, and each read gives a new local reference.
  jobjectArray (JNICALL* NewObjectArray)(JNIEnv*, jsize, jclass, jobject);
  jobject (JNICALL* GetObjectArrayElement)(JNIEnv*, jobjectArray, jsize);
  void (JNICALL* SetObjectArrayElement)(JNIEnv*, jobjectArray, jsize, jobject);
  jbooleanArray (JNICALL* NewBooleanArray)(JNIEnv*, jsize);
  jbyteArray (JNICALL* NewByteArray)(JNIEnv*, jsize);
  jcharArray (JNICALL* NewCharArray)(JNIEnv*, jsize);
  jshortArray (JNICALL* NewShortArray)(JNIEnv*, jsize);
  jintArray (JNICALL* NewIntArray)(JNIEnv*, jsize);
  jlongArray (JNICALL* NewLongArray)(JNIEnv*, jsize);
  jfloatArray (JNICALL* NewFloatArray)(JNIEnv*, jsize);
  jdoubleArray (JNICALL* NewDoubleArray)(JNIEnv*, jsize);
  // Each returns a pointer to the elements, either the array's own storage or a copy, and says
  // which through isCopy when isCopy is not NULL. Every Get needs a Release with the same pointer.
  // With a copy, changes reach the Java array only when the Release mode is 0 or JNI_COMMIT.
  jboolean* (JNICALL* GetBooleanArrayElements)(JNIEnv*, jbooleanArray, jboolean*);
  jbyte* (JNICALL* GetByteArrayElements)(JNIEnv*, jbyteArray, jboolean*);
  jchar* (JNICALL* GetCharArrayElements)(JNIEnv*, jcharArray, jboolean*);
  jshort* (JNICALL* GetShortArrayElements)(JNIEnv*, jshortArray, jboolean*);
  jint* (JNICALL* GetIntArrayElements)(JNIEnv*, jintArray, jboolean*);
  jlong* (JNICALL* GetLongArrayElements)(JNIEnv*, jlongArray, jboolean*);
  jfloat* (JNICALL* GetFloatArrayElements)(JNIEnv*, jfloatArray, jboolean*);
  jdouble* (JNICALL* GetDoubleArrayElements)(JNIEnv*, jdoubleArray, jboolean*);
  void (JNICALL* ReleaseBooleanArrayElements)(JNIEnv*, jbooleanArray, jboolean*, jint);
  void (JNICALL* ReleaseByteArrayElements)(JNIEnv*, jbyteArray, jbyte*, jint);
  void (JNICALL* ReleaseCharArrayElements)(JNIEnv*, jcharArray, jchar*, jint);
  void (JNICALL* ReleaseShortArrayElements)(JNIEnv*, jshortArray, jshort*, jint);
  void (JNICALL* ReleaseIntArrayElements)(JNIEnv*, jintArray, jint*, jint);
  void (JNICALL* ReleaseLongArrayElements)(JNIEnv*, jlongArray, jlong*, jint);
  void (JNICALL* ReleaseFloatArrayElements)(JNIEnv*, jfloatArray, jfloat*, jint);
  void (JNICALL* ReleaseDoubleArrayElements)(JNIEnv*, jdoubleArray, jdouble*, jint);
  // These copy len elements, starting at start, between the Java array and a caller buffer of at
  // least len elements, with no Release step. A region out of range throws
  // ArrayIndexOutOfBoundsException. For a 10-element array, start 8 with len 3 reaches index 10
  // and fails, while start 8 with len 2 copies indexes 8 and 9.
  void (JNICALL* GetBooleanArrayRegion)(JNIEnv*, jbooleanArray, jsize, jsize, jboolean*);
  void (JNICALL* GetByteArrayRegion)(JNIEnv*, jbyteArray, jsize, jsize, jbyte*);
  void (JNICALL* GetCharArrayRegion)(JNIEnv*, jcharArray, jsize, jsize, jchar*);
  void (JNICALL* GetShortArrayRegion)(JNIEnv*, jshortArray, jsize, jsize, jshort*);
  void (JNICALL* GetIntArrayRegion)(JNIEnv*, jintArray, jsize, jsize, jint*);
  void (JNICALL* GetLongArrayRegion)(JNIEnv*, jlongArray, jsize, jsize, jlong*);
  void (JNICALL* GetFloatArrayRegion)(JNIEnv*, jfloatArray, jsize, jsize, jfloat*);
  void (JNICALL* GetDoubleArrayRegion)(JNIEnv*, jdoubleArray, jsize, jsize, jdouble*);
  void (JNICALL* SetBooleanArrayRegion)(JNIEnv*, jbooleanArray, jsize, jsize, const jboolean*);
  void (JNICALL* SetByteArrayRegion)(JNIEnv*, jbyteArray, jsize, jsize, const jbyte*);
  void (JNICALL* SetCharArrayRegion)(JNIEnv*, jcharArray, jsize, jsize, const jchar*);
  void (JNICALL* SetShortArrayRegion)(JNIEnv*, jshortArray, jsize, jsize, const jshort*);
  void (JNICALL* SetIntArrayRegion)(JNIEnv*, jintArray, jsize, jsize, const jint*);
  void (JNICALL* SetLongArrayRegion)(JNIEnv*, jlongArray, jsize, jsize, const jlong*);
  void (JNICALL* SetFloatArrayRegion)(JNIEnv*, jfloatArray, jsize, jsize, const jfloat*);
  void (JNICALL* SetDoubleArrayRegion)(JNIEnv*, jdoubleArray, jsize, jsize, const jdouble*);
  // Binds each of the nMethods entries to a native method of clazz by name and signature, so the
  // JVM need not look the function up by symbol name. Returns 0 on success, or a negative value
  // with NoSuchMethodError pending when an entry matches no native method. UnregisterNatives
  // removes every binding of the class.
  jint (JNICALL* RegisterNatives)(JNIEnv*, jclass, const JNINativeMethod*, jint);
  jint (JNICALL* UnregisterNatives)(JNIEnv*, jclass);
  // Enters the object's Java monitor, as a synchronized block does. Each successful MonitorEnter
  // needs a MonitorExit on the same object from the same thread, and both return 0 on success.
  jint (JNICALL* MonitorEnter)(JNIEnv*, jobject);
  jint (JNICALL* MonitorExit)(JNIEnv*, jobject);
  // Writes the JavaVM pointer. Unlike a JNIEnv, it can be kept in a global and used from any
  // thread to get that thread's env.
  jint (JNICALL* GetJavaVM)(JNIEnv*, JavaVM**);
  // Copy part of a string into a caller buffer with no Release step. GetStringUTFRegion counts
  // start and len in UTF-16 units but writes modified UTF-8 bytes, so buf must hold up to three
  // bytes per unit.
  void (JNICALL* GetStringRegion)(JNIEnv*, jstring, jsize, jsize, jchar*);
  void (JNICALL* GetStringUTFRegion)(JNIEnv*, jstring, jsize, jsize, char*);
  // Critical access may hold off garbage collection or pin the data. Between Get and the matching
  // Release, the thread must not make other JNI calls or block, so keep the section short. The
  // Release mode follows the same rules as the ArrayElements calls.
  void* (JNICALL* GetPrimitiveArrayCritical)(JNIEnv*, jarray, jboolean*);
  void (JNICALL* ReleasePrimitiveArrayCritical)(JNIEnv*, jarray, void*, jint);
  const jchar* (JNICALL* GetStringCritical)(JNIEnv*, jstring, jboolean*);
  void (JNICALL* ReleaseStringCritical)(JNIEnv*, jstring, const jchar*);
  // A weak global reference does not keep its object alive. Before using it, turn it into a local
  // or global reference with NewLocalRef or NewGlobalRef, and check that result for NULL.
  jweak (JNICALL* NewWeakGlobalRef)(JNIEnv*, jobject);
  void (JNICALL* DeleteWeakGlobalRef)(JNIEnv*, jweak);
  // Reports whether an exception is pending without making a local reference, so it is the cheaper
  // test after each call back into Java.
  jboolean (JNICALL* ExceptionCheck)(JNIEnv*);
  // Wraps capacity bytes at address as a java.nio ByteBuffer without copying, so that memory must
  // stay valid as long as the buffer can be used. The two getters return NULL and -1 when the
  // object is not a direct buffer or the JVM lacks support.
  jobject (JNICALL* NewDirectByteBuffer)(JNIEnv*, void*, jlong);
  void* (JNICALL* GetDirectBufferAddress)(JNIEnv*, jobject);
  jlong (JNICALL* GetDirectBufferCapacity)(JNIEnv*, jobject);
  // Available from JNI 1.6 on; the possible answers are the jobjectRefType values above.
  jobjectRefType (JNICALL* GetObjectRefType)(JNIEnv*, jobject);
};

#ifdef __cplusplus
// The environment of one thread. The member functions call the table.
struct _JNIEnv {
  // Must stay the first and only data member, so that a _JNIEnv* has the same layout as the C
  // JNIEnv* and the JVM can treat either as a pointer to a table pointer.
  const struct JNINativeInterface* functions;

  // Each wrapper passes this as the JNIEnv* first argument, so env->FindClass(name) reaches the
  // JVM as functions->FindClass(env, name).
  jint GetVersion() { return functions->GetVersion(this); }
  jclass DefineClass(const char* name, jobject loader, const jbyte* buf, jsize bufLen) {
    return functions->DefineClass(this, name, loader, buf, bufLen);
  }
  jclass FindClass(const char* name) { return functions->FindClass(this, name); }
  jmethodID FromReflectedMethod(jobject method) {
    return functions->FromReflectedMethod(this, method);
  }
  jfieldID FromReflectedField(jobject field) { return functions->FromReflectedField(this, field); }
  jobject ToReflectedMethod(jclass cls, jmethodID method, jboolean isStatic) {
    return functions->ToReflectedMethod(this, cls, method, isStatic);
  }
  jclass GetSuperclass(jclass clazz) { return functions->GetSuperclass(this, clazz); }
  jboolean IsAssignableFrom(jclass clazz1, jclass clazz2) {
    return functions->IsAssignableFrom(this, clazz1, clazz2);
  }
  jobject ToReflectedField(jclass cls, jfieldID fieldID, jboolean isStatic) {
    return functions->ToReflectedField(this, cls, fieldID, isStatic);
  }
  jint Throw(jthrowable obj) { return functions->Throw(this, obj); }
  jint ThrowNew(jclass clazz, const char* message) {
    return functions->ThrowNew(this, clazz, message);
  }
  jthrowable ExceptionOccurred() { return functions->ExceptionOccurred(this); }
  void ExceptionDescribe() { functions->ExceptionDescribe(this); }
  void ExceptionClear() { functions->ExceptionClear(this); }
  void FatalError(const char* msg) { functions->FatalError(this, msg); }
  jint PushLocalFrame(jint capacity) { return functions->PushLocalFrame(this, capacity); }
  jobject PopLocalFrame(jobject result) { return functions->PopLocalFrame(this, result); }
  jobject NewGlobalRef(jobject obj) { return functions->NewGlobalRef(this, obj); }
  void DeleteGlobalRef(jobject globalRef) { functions->DeleteGlobalRef(this, globalRef); }
  void DeleteLocalRef(jobject localRef) { functions->DeleteLocalRef(this, localRef); }
  jboolean IsSameObject(jobject ref1, jobject ref2) {
    return functions->IsSameObject(this, ref1, ref2);
  }
  jobject NewLocalRef(jobject ref) { return functions->NewLocalRef(this, ref); }
  jint EnsureLocalCapacity(jint capacity) { return functions->EnsureLocalCapacity(this, capacity); }
  jobject AllocObject(jclass clazz) { return functions->AllocObject(this, clazz); }
  // The varargs wrappers start a va_list after the last named parameter, forward it to the V table
  // entry, save the result and call va_end before returning. C promotes variadic arguments, so
  // jfloat values travel as double and jboolean, jbyte, jchar and jshort as int; the V entry reads
  // each one according to the method's signature.
  jobject NewObject(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject result = functions->NewObjectV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jobject NewObjectV(jclass clazz, jmethodID method, va_list args) {
    return functions->NewObjectV(this, clazz, method, args);
  }
  jobject NewObjectA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->NewObjectA(this, clazz, method, args);
  }
  jclass GetObjectClass(jobject obj) { return functions->GetObjectClass(this, obj); }
  jboolean IsInstanceOf(jobject obj, jclass clazz) {
    return functions->IsInstanceOf(this, obj, clazz);
  }
  jmethodID GetMethodID(jclass clazz, const char* name, const char* sig) {
    return functions->GetMethodID(this, clazz, name, sig);
  }
  // The object result is a new local reference in the caller's frame; free it with DeleteLocalRef
  // when many are made in a loop.
  jobject CallObjectMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject result = functions->CallObjectMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jobject CallObjectMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallObjectMethodV(this, obj, method, args);
  }
  jobject CallObjectMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallObjectMethodA(this, obj, method, args);
  }
  jboolean CallBooleanMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jboolean result = functions->CallBooleanMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jboolean CallBooleanMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallBooleanMethodV(this, obj, method, args);
  }
  jboolean CallBooleanMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallBooleanMethodA(this, obj, method, args);
  }
  jbyte CallByteMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jbyte result = functions->CallByteMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jbyte CallByteMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallByteMethodV(this, obj, method, args);
  }
  jbyte CallByteMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallByteMethodA(this, obj, method, args);
  }
  jchar CallCharMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jchar result = functions->CallCharMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jchar CallCharMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallCharMethodV(this, obj, method, args);
  }
  jchar CallCharMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallCharMethodA(this, obj, method, args);
  }
  jshort CallShortMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jshort result = functions->CallShortMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jshort CallShortMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallShortMethodV(this, obj, method, args);
  }
  jshort CallShortMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallShortMethodA(this, obj, method, args);
  }
  jint CallIntMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jint result = functions->CallIntMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jint CallIntMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallIntMethodV(this, obj, method, args);
  }
  jint CallIntMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallIntMethodA(this, obj, method, args);
  }
  jlong CallLongMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jlong result = functions->CallLongMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jlong CallLongMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallLongMethodV(this, obj, method, args);
  }
  jlong CallLongMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallLongMethodA(this, obj, method, args);
  }
  jfloat CallFloatMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jfloat result = functions->CallFloatMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jfloat CallFloatMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallFloatMethodV(this, obj, method, args);
  }
  jfloat CallFloatMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallFloatMethodA(this, obj, method, args);
  }
  jdouble CallDoubleMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jdouble result = functions->CallDoubleMethodV(this, obj, method, args);
    va_end(args);
    return result;
  }
  jdouble CallDoubleMethodV(jobject obj, jmethodID method, va_list args) {
    return functions->CallDoubleMethodV(this, obj, method, args);
  }
  jdouble CallDoubleMethodA(jobject obj, jmethodID method, const jvalue* args) {
    return functions->CallDoubleMethodA(this, obj, method, args);
  }
  // There is no result to save, so only va_end follows the forwarded call.
  void CallVoidMethod(jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    functions->CallVoidMethodV(this, obj, method, args);
    va_end(args);
  }
  void CallVoidMethodV(jobject obj, jmethodID method, va_list args) {
    functions->CallVoidMethodV(this, obj, method, args);
  }
  void CallVoidMethodA(jobject obj, jmethodID method, const jvalue* args) {
    functions->CallVoidMethodA(this, obj, method, args);
  }
  // Same varargs pattern as above, with clazz passed through so the JVM runs the implementation
  // declared there.
  jobject CallNonvirtualObjectMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject result = functions->CallNonvirtualObjectMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jobject CallNonvirtualObjectMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualObjectMethodV(this, obj, clazz, method, args);
  }
  jobject CallNonvirtualObjectMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualObjectMethodA(this, obj, clazz, method, args);
  }
  jboolean CallNonvirtualBooleanMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jboolean result = functions->CallNonvirtualBooleanMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jboolean CallNonvirtualBooleanMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualBooleanMethodV(this, obj, clazz, method, args);
  }
  jboolean CallNonvirtualBooleanMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualBooleanMethodA(this, obj, clazz, method, args);
  }
  jbyte CallNonvirtualByteMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jbyte result = functions->CallNonvirtualByteMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jbyte CallNonvirtualByteMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualByteMethodV(this, obj, clazz, method, args);
  }
  jbyte CallNonvirtualByteMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualByteMethodA(this, obj, clazz, method, args);
  }
  jchar CallNonvirtualCharMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jchar result = functions->CallNonvirtualCharMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jchar CallNonvirtualCharMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualCharMethodV(this, obj, clazz, method, args);
  }
  jchar CallNonvirtualCharMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualCharMethodA(this, obj, clazz, method, args);
  }
  jshort CallNonvirtualShortMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jshort result = functions->CallNonvirtualShortMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jshort CallNonvirtualShortMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualShortMethodV(this, obj, clazz, method, args);
  }
  jshort CallNonvirtualShortMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualShortMethodA(this, obj, clazz, method, args);
  }
  jint CallNonvirtualIntMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jint result = functions->CallNonvirtualIntMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jint CallNonvirtualIntMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualIntMethodV(this, obj, clazz, method, args);
  }
  jint CallNonvirtualIntMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualIntMethodA(this, obj, clazz, method, args);
  }
  jlong CallNonvirtualLongMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jlong result = functions->CallNonvirtualLongMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jlong CallNonvirtualLongMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualLongMethodV(this, obj, clazz, method, args);
  }
  jlong CallNonvirtualLongMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualLongMethodA(this, obj, clazz, method, args);
  }
  jfloat CallNonvirtualFloatMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jfloat result = functions->CallNonvirtualFloatMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jfloat CallNonvirtualFloatMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualFloatMethodV(this, obj, clazz, method, args);
  }
  jfloat CallNonvirtualFloatMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualFloatMethodA(this, obj, clazz, method, args);
  }
  jdouble CallNonvirtualDoubleMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jdouble result = functions->CallNonvirtualDoubleMethodV(this, obj, clazz, method, args);
    va_end(args);
    return result;
  }
  jdouble CallNonvirtualDoubleMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    return functions->CallNonvirtualDoubleMethodV(this, obj, clazz, method, args);
  }
  jdouble CallNonvirtualDoubleMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallNonvirtualDoubleMethodA(this, obj, clazz, method, args);
  }
  void CallNonvirtualVoidMethod(jobject obj, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    functions->CallNonvirtualVoidMethodV(this, obj, clazz, method, args);
    va_end(args);
  }
  void CallNonvirtualVoidMethodV(jobject obj, jclass clazz, jmethodID method, va_list args) {
    functions->CallNonvirtualVoidMethodV(this, obj, clazz, method, args);
  }
  void CallNonvirtualVoidMethodA(jobject obj, jclass clazz, jmethodID method, const jvalue* args) {
    functions->CallNonvirtualVoidMethodA(this, obj, clazz, method, args);
  }
  jfieldID GetFieldID(jclass clazz, const char* name, const char* sig) {
    return functions->GetFieldID(this, clazz, name, sig);
  }
  jobject GetObjectField(jobject obj, jfieldID fieldID) {
    return functions->GetObjectField(this, obj, fieldID);
  }
  jboolean GetBooleanField(jobject obj, jfieldID fieldID) {
    return functions->GetBooleanField(this, obj, fieldID);
  }
  jbyte GetByteField(jobject obj, jfieldID fieldID) {
    return functions->GetByteField(this, obj, fieldID);
  }
  jchar GetCharField(jobject obj, jfieldID fieldID) {
    return functions->GetCharField(this, obj, fieldID);
  }
  jshort GetShortField(jobject obj, jfieldID fieldID) {
    return functions->GetShortField(this, obj, fieldID);
  }
  jint GetIntField(jobject obj, jfieldID fieldID) {
    return functions->GetIntField(this, obj, fieldID);
  }
  jlong GetLongField(jobject obj, jfieldID fieldID) {
    return functions->GetLongField(this, obj, fieldID);
  }
  jfloat GetFloatField(jobject obj, jfieldID fieldID) {
    return functions->GetFloatField(this, obj, fieldID);
  }
  jdouble GetDoubleField(jobject obj, jfieldID fieldID) {
    return functions->GetDoubleField(this, obj, fieldID);
  }
  void SetObjectField(jobject obj, jfieldID fieldID, jobject value) {
    functions->SetObjectField(this, obj, fieldID, value);
  }
  void SetBooleanField(jobject obj, jfieldID fieldID, jboolean value) {
    functions->SetBooleanField(this, obj, fieldID, value);
  }
  void SetByteField(jobject obj, jfieldID fieldID, jbyte value) {
    functions->SetByteField(this, obj, fieldID, value);
  }
  void SetCharField(jobject obj, jfieldID fieldID, jchar value) {
    functions->SetCharField(this, obj, fieldID, value);
  }
  void SetShortField(jobject obj, jfieldID fieldID, jshort value) {
    functions->SetShortField(this, obj, fieldID, value);
  }
  void SetIntField(jobject obj, jfieldID fieldID, jint value) {
    functions->SetIntField(this, obj, fieldID, value);
  }
  void SetLongField(jobject obj, jfieldID fieldID, jlong value) {
    functions->SetLongField(this, obj, fieldID, value);
  }
  void SetFloatField(jobject obj, jfieldID fieldID, jfloat value) {
    functions->SetFloatField(this, obj, fieldID, value);
  }
  void SetDoubleField(jobject obj, jfieldID fieldID, jdouble value) {
    functions->SetDoubleField(this, obj, fieldID, value);
  }
  // The ID looked up here is for the static calls below only; a static method's ID from
  // GetMethodID is not interchangeable with it.
  jmethodID GetStaticMethodID(jclass clazz, const char* name, const char* sig) {
    return functions->GetStaticMethodID(this, clazz, name, sig);
  }
  jobject CallStaticObjectMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject result = functions->CallStaticObjectMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jobject CallStaticObjectMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticObjectMethodV(this, clazz, method, args);
  }
  jobject CallStaticObjectMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticObjectMethodA(this, clazz, method, args);
  }
  jboolean CallStaticBooleanMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jboolean result = functions->CallStaticBooleanMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jboolean CallStaticBooleanMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticBooleanMethodV(this, clazz, method, args);
  }
  jboolean CallStaticBooleanMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticBooleanMethodA(this, clazz, method, args);
  }
  jbyte CallStaticByteMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jbyte result = functions->CallStaticByteMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jbyte CallStaticByteMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticByteMethodV(this, clazz, method, args);
  }
  jbyte CallStaticByteMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticByteMethodA(this, clazz, method, args);
  }
  jchar CallStaticCharMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jchar result = functions->CallStaticCharMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jchar CallStaticCharMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticCharMethodV(this, clazz, method, args);
  }
  jchar CallStaticCharMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticCharMethodA(this, clazz, method, args);
  }
  jshort CallStaticShortMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jshort result = functions->CallStaticShortMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jshort CallStaticShortMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticShortMethodV(this, clazz, method, args);
  }
  jshort CallStaticShortMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticShortMethodA(this, clazz, method, args);
  }
  jint CallStaticIntMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jint result = functions->CallStaticIntMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jint CallStaticIntMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticIntMethodV(this, clazz, method, args);
  }
  jint CallStaticIntMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticIntMethodA(this, clazz, method, args);
  }
  jlong CallStaticLongMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jlong result = functions->CallStaticLongMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jlong CallStaticLongMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticLongMethodV(this, clazz, method, args);
  }
  jlong CallStaticLongMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticLongMethodA(this, clazz, method, args);
  }
  jfloat CallStaticFloatMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jfloat result = functions->CallStaticFloatMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jfloat CallStaticFloatMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticFloatMethodV(this, clazz, method, args);
  }
  jfloat CallStaticFloatMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticFloatMethodA(this, clazz, method, args);
  }
  jdouble CallStaticDoubleMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jdouble result = functions->CallStaticDoubleMethodV(this, clazz, method, args);
    va_end(args);
    return result;
  }
  jdouble CallStaticDoubleMethodV(jclass clazz, jmethodID method, va_list args) {
    return functions->CallStaticDoubleMethodV(this, clazz, method, args);
  }
  jdouble CallStaticDoubleMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    return functions->CallStaticDoubleMethodA(this, clazz, method, args);
  }
  void CallStaticVoidMethod(jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    functions->CallStaticVoidMethodV(this, clazz, method, args);
    va_end(args);
  }
  void CallStaticVoidMethodV(jclass clazz, jmethodID method, va_list args) {
    functions->CallStaticVoidMethodV(this, clazz, method, args);
  }
  void CallStaticVoidMethodA(jclass clazz, jmethodID method, const jvalue* args) {
    functions->CallStaticVoidMethodA(this, clazz, method, args);
  }
  jfieldID GetStaticFieldID(jclass clazz, const char* name, const char* sig) {
    return functions->GetStaticFieldID(this, clazz, name, sig);
  }
  jobject GetStaticObjectField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticObjectField(this, clazz, fieldID);
  }
  jboolean GetStaticBooleanField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticBooleanField(this, clazz, fieldID);
  }
  jbyte GetStaticByteField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticByteField(this, clazz, fieldID);
  }
  jchar GetStaticCharField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticCharField(this, clazz, fieldID);
  }
  jshort GetStaticShortField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticShortField(this, clazz, fieldID);
  }
  jint GetStaticIntField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticIntField(this, clazz, fieldID);
  }
  jlong GetStaticLongField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticLongField(this, clazz, fieldID);
  }
  jfloat GetStaticFloatField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticFloatField(this, clazz, fieldID);
  }
  jdouble GetStaticDoubleField(jclass clazz, jfieldID fieldID) {
    return functions->GetStaticDoubleField(this, clazz, fieldID);
  }
  void SetStaticObjectField(jclass clazz, jfieldID fieldID, jobject value) {
    functions->SetStaticObjectField(this, clazz, fieldID, value);
  }
  void SetStaticBooleanField(jclass clazz, jfieldID fieldID, jboolean value) {
    functions->SetStaticBooleanField(this, clazz, fieldID, value);
  }
  void SetStaticByteField(jclass clazz, jfieldID fieldID, jbyte value) {
    functions->SetStaticByteField(this, clazz, fieldID, value);
  }
  void SetStaticCharField(jclass clazz, jfieldID fieldID, jchar value) {
    functions->SetStaticCharField(this, clazz, fieldID, value);
  }
  void SetStaticShortField(jclass clazz, jfieldID fieldID, jshort value) {
    functions->SetStaticShortField(this, clazz, fieldID, value);
  }
  void SetStaticIntField(jclass clazz, jfieldID fieldID, jint value) {
    functions->SetStaticIntField(this, clazz, fieldID, value);
  }
  void SetStaticLongField(jclass clazz, jfieldID fieldID, jlong value) {
    functions->SetStaticLongField(this, clazz, fieldID, value);
  }
  void SetStaticFloatField(jclass clazz, jfieldID fieldID, jfloat value) {
    functions->SetStaticFloatField(this, clazz, fieldID, value);
  }
  void SetStaticDoubleField(jclass clazz, jfieldID fieldID, jdouble value) {
    functions->SetStaticDoubleField(this, clazz, fieldID, value);
  }
  jstring NewString(const jchar* unicodeChars, jsize len) {
    return functions->NewString(this, unicodeChars, len);
  }
  jsize GetStringLength(jstring string) { return functions->GetStringLength(this, string); }
  const jchar* GetStringChars(jstring string, jboolean* isCopy) {
    return functions->GetStringChars(this, string, isCopy);
  }
  void ReleaseStringChars(jstring string, const jchar* chars) {
    functions->ReleaseStringChars(this, string, chars);
  }
  // bytes must be NUL-terminated modified UTF-8. The result is a new local reference, or NULL with
  // OutOfMemoryError pending.
  jstring NewStringUTF(const char* bytes) { return functions->NewStringUTF(this, bytes); }
  jsize GetStringUTFLength(jstring string) { return functions->GetStringUTFLength(this, string); }
  const char* GetStringUTFChars(jstring string, jboolean* isCopy) {
    return functions->GetStringUTFChars(this, string, isCopy);
  }
  void ReleaseStringUTFChars(jstring string, const char* utf) {
    functions->ReleaseStringUTFChars(this, string, utf);
  }
  jsize GetArrayLength(jarray array) { return functions->GetArrayLength(this, array); }
  jobjectArray NewObjectArray(jsize length, jclass elementClass, jobject initialElement) {
    return functions->NewObjectArray(this, length, elementClass, initialElement);
  }
  // An index outside [0, length) throws ArrayIndexOutOfBoundsException. SetObjectArrayElement also
  // throws ArrayStoreException when value's class does not fit the element type.
  jobject GetObjectArrayElement(jobjectArray array, jsize index) {
    return functions->GetObjectArrayElement(this, array, index);
  }
  void SetObjectArrayElement(jobjectArray array, jsize index, jobject value) {
    functions->SetObjectArrayElement(this, array, index, value);
  }
  jbooleanArray NewBooleanArray(jsize length) { return functions->NewBooleanArray(this, length); }
  jbyteArray NewByteArray(jsize length) { return functions->NewByteArray(this, length); }
  jcharArray NewCharArray(jsize length) { return functions->NewCharArray(this, length); }
  jshortArray NewShortArray(jsize length) { return functions->NewShortArray(this, length); }
  jintArray NewIntArray(jsize length) { return functions->NewIntArray(this, length); }
  jlongArray NewLongArray(jsize length) { return functions->NewLongArray(this, length); }
  jfloatArray NewFloatArray(jsize length) { return functions->NewFloatArray(this, length); }
  jdoubleArray NewDoubleArray(jsize length) { return functions->NewDoubleArray(this, length); }
  // Pair each call with the Release of the same element type, and pass back the pointer exactly as
  // it was returned.
  jboolean* GetBooleanArrayElements(jbooleanArray array, jboolean* isCopy) {
    return functions->GetBooleanArrayElements(this, array, isCopy);
  }
  jbyte* GetByteArrayElements(jbyteArray array, jboolean* isCopy) {
    return functions->GetByteArrayElements(this, array, isCopy);
  }
  jchar* GetCharArrayElements(jcharArray array, jboolean* isCopy) {
    return functions->GetCharArrayElements(this, array, isCopy);
  }
  jshort* GetShortArrayElements(jshortArray array, jboolean* isCopy) {
    return functions->GetShortArrayElements(this, array, isCopy);
  }
  jint* GetIntArrayElements(jintArray array, jboolean* isCopy) {
    return functions->GetIntArrayElements(this, array, isCopy);
  }
  jlong* GetLongArrayElements(jlongArray array, jboolean* isCopy) {
    return functions->GetLongArrayElements(this, array, isCopy);
  }
  jfloat* GetFloatArrayElements(jfloatArray array, jboolean* isCopy) {
    return functions->GetFloatArrayElements(this, array, isCopy);
  }
  jdouble* GetDoubleArrayElements(jdoubleArray array, jboolean* isCopy) {
    return functions->GetDoubleArrayElements(this, array, isCopy);
  }
  void ReleaseBooleanArrayElements(jbooleanArray array, jboolean* elems, jint mode) {
    functions->ReleaseBooleanArrayElements(this, array, elems, mode);
  }
  void ReleaseByteArrayElements(jbyteArray array, jbyte* elems, jint mode) {
    functions->ReleaseByteArrayElements(this, array, elems, mode);
  }
  void ReleaseCharArrayElements(jcharArray array, jchar* elems, jint mode) {
    functions->ReleaseCharArrayElements(this, array, elems, mode);
  }
  void ReleaseShortArrayElements(jshortArray array, jshort* elems, jint mode) {
    functions->ReleaseShortArrayElements(this, array, elems, mode);
  }
  void ReleaseIntArrayElements(jintArray array, jint* elems, jint mode) {
    functions->ReleaseIntArrayElements(this, array, elems, mode);
  }
  void ReleaseLongArrayElements(jlongArray array, jlong* elems, jint mode) {
    functions->ReleaseLongArrayElements(this, array, elems, mode);
  }
  void ReleaseFloatArrayElements(jfloatArray array, jfloat* elems, jint mode) {
    functions->ReleaseFloatArrayElements(this, array, elems, mode);
  }
  void ReleaseDoubleArrayElements(jdoubleArray array, jdouble* elems, jint mode) {
    functions->ReleaseDoubleArrayElements(this, array, elems, mode);
  }
  void GetBooleanArrayRegion(jbooleanArray array, jsize start, jsize len, jboolean* buf) {
    functions->GetBooleanArrayRegion(this, array, start, len, buf);
  }
  void GetByteArrayRegion(jbyteArray array, jsize start, jsize len, jbyte* buf) {
    functions->GetByteArrayRegion(this, array, start, len, buf);
  }
  void GetCharArrayRegion(jcharArray array, jsize start, jsize len, jchar* buf) {
    functions->GetCharArrayRegion(this, array, start, len, buf);
  }
  void GetShortArrayRegion(jshortArray array, jsize start, jsize len, jshort* buf) {
    functions->GetShortArrayRegion(this, array, start, len, buf);
  }
  void GetIntArrayRegion(jintArray array, jsize start, jsize len, jint* buf) {
    functions->GetIntArrayRegion(this, array, start, len, buf);
  }
  void GetLongArrayRegion(jlongArray array, jsize start, jsize len, jlong* buf) {
    functions->GetLongArrayRegion(this, array, start, len, buf);
  }
  void GetFloatArrayRegion(jfloatArray array, jsize start, jsize len, jfloat* buf) {
    functions->GetFloatArrayRegion(this, array, start, len, buf);
  }
  void GetDoubleArrayRegion(jdoubleArray array, jsize start, jsize len, jdouble* buf) {
    functions->GetDoubleArrayRegion(this, array, start, len, buf);
  }
  void SetBooleanArrayRegion(jbooleanArray array, jsize start, jsize len, const jboolean* buf) {
    functions->SetBooleanArrayRegion(this, array, start, len, buf);
  }
  void SetByteArrayRegion(jbyteArray array, jsize start, jsize len, const jbyte* buf) {
    functions->SetByteArrayRegion(this, array, start, len, buf);
  }
  void SetCharArrayRegion(jcharArray array, jsize start, jsize len, const jchar* buf) {
    functions->SetCharArrayRegion(this, array, start, len, buf);
  }
  void SetShortArrayRegion(jshortArray array, jsize start, jsize len, const jshort* buf) {
    functions->SetShortArrayRegion(this, array, start, len, buf);
  }
  void SetIntArrayRegion(jintArray array, jsize start, jsize len, const jint* buf) {
    functions->SetIntArrayRegion(this, array, start, len, buf);
  }
  void SetLongArrayRegion(jlongArray array, jsize start, jsize len, const jlong* buf) {
    functions->SetLongArrayRegion(this, array, start, len, buf);
  }
  void SetFloatArrayRegion(jfloatArray array, jsize start, jsize len, const jfloat* buf) {
    functions->SetFloatArrayRegion(this, array, start, len, buf);
  }
  void SetDoubleArrayRegion(jdoubleArray array, jsize start, jsize len, const jdouble* buf) {
    functions->SetDoubleArrayRegion(this, array, start, len, buf);
  }
  // methods may point at a static array, with nMethods as its element count; for example,
  // sizeof(table) / sizeof(table[0]) gives 3 for a three-entry table.
  jint RegisterNatives(jclass clazz, const JNINativeMethod* methods, jint nMethods) {
    return functions->RegisterNatives(this, clazz, methods, nMethods);
  }
  jint UnregisterNatives(jclass clazz) { return functions->UnregisterNatives(this, clazz); }
  jint MonitorEnter(jobject obj) { return functions->MonitorEnter(this, obj); }
  jint MonitorExit(jobject obj) { return functions->MonitorExit(this, obj); }
  jint GetJavaVM(JavaVM** vm) { return functions->GetJavaVM(this, vm); }
  void GetStringRegion(jstring str, jsize start, jsize len, jchar* buf) {
    functions->GetStringRegion(this, str, start, len, buf);
  }
  void GetStringUTFRegion(jstring str, jsize start, jsize len, char* buf) {
    functions->GetStringUTFRegion(this, str, start, len, buf);
  }
  // Returns void*, so the caller casts it to the element type that matches the array, such as
  // jbyte* for a jbyteArray.
  void* GetPrimitiveArrayCritical(jarray array, jboolean* isCopy) {
    return functions->GetPrimitiveArrayCritical(this, array, isCopy);
  }
  void ReleasePrimitiveArrayCritical(jarray array, void* carray, jint mode) {
    functions->ReleasePrimitiveArrayCritical(this, array, carray, mode);
  }
  const jchar* GetStringCritical(jstring string, jboolean* isCopy) {
    return functions->GetStringCritical(this, string, isCopy);
  }
  // Must receive the same jstring and the pointer GetStringCritical returned, and ends the
  // critical section that call began.
  void ReleaseStringCritical(jstring string, const jchar* carray) {
    functions->ReleaseStringCritical(this, string, carray);
  }
  jweak NewWeakGlobalRef(jobject obj) { return functions->NewWeakGlobalRef(this, obj); }
  void DeleteWeakGlobalRef(jweak obj) { functions->DeleteWeakGlobalRef(this, obj); }
  jboolean ExceptionCheck() { return functions->ExceptionCheck(this); }
  jobject NewDirectByteBuffer(void* address, jlong capacity) {
    return functions->NewDirectByteBuffer(this, address, capacity);
  }
  void* GetDirectBufferAddress(jobject buf) { return functions->GetDirectBufferAddress(this, buf); }
  jlong GetDirectBufferCapacity(jobject buf) {
    return functions->GetDirectBufferCapacity(this, buf);
  }
  jobjectRefType GetObjectRefType(jobject obj) { return functions->GetObjectRefType(this, obj); }
};
#endif

// Passed as args to AttachCurrentThread. version is a JNI_VERSION_ value, name labels the Java
// thread and may be NULL, and group is a global reference to a ThreadGroup or NULL. args itself
// may also be NULL.
typedef struct JavaVMAttachArgs {
  jint version;
  const char* name;
  jobject group;
} JavaVMAttachArgs;

// optionString holds one option, such as -Djava.class.path=app.jar or -Xmx64m. extraInfo carries a
// function pointer for the special options vfprintf, exit and abort, and is otherwise unused.
typedef struct JavaVMOption {
  char* optionString;
  void* extraInfo;
} JavaVMOption;

// Passed as args to JNI_CreateJavaVM, with nOptions entries at options. With ignoreUnrecognized
// set to JNI_TRUE, unknown options that start with -X or _ are skipped; otherwise any unrecognized
// option makes creation fail with JNI_ERR.
typedef struct JavaVMInitArgs {
  jint version;
  jint nOptions;
  JavaVMOption* options;
  jboolean ignoreUnrecognized;
} JavaVMInitArgs;

// The invocation interface table; every JavaVM points at one.
struct JNIInvokeInterface {
  // Three placeholders here, one fewer than the env table has, so DestroyJavaVM sits at index 3.
  void* reserved0;
  void* reserved1;
  void* reserved2;
  // Waits until the calling thread is the only non-daemon thread left, then unloads the VM.
  jint (JNICALL* DestroyJavaVM)(JavaVM* vm);
  // Gives the calling native thread a JNIEnv through penv and makes the thread visible to Java.
  // Calling it on a thread that is already attached just returns that thread's env. An attached
  // thread must call DetachCurrentThread before it exits.
  jint (JNICALL* AttachCurrentThread)(JavaVM* vm, void** penv, void* args);
  jint (JNICALL* DetachCurrentThread)(JavaVM* vm);
  // Stores the current thread's env in penv when the thread is attached and version is supported.
  // Otherwise it returns JNI_EDETACHED or JNI_EVERSION and sets *penv to NULL. It never attaches
  // the thread.
  jint (JNICALL* GetEnv)(JavaVM* vm, void** penv, jint version);
  // Like AttachCurrentThread, but DestroyJavaVM does not wait for this thread.
  jint (JNICALL* AttachCurrentThreadAsDaemon)(JavaVM* vm, void** penv, void* args);
};

#ifdef __cplusplus
struct _JavaVM {
  // The first and only member, as in _JNIEnv, so the C and C++ views of a JavaVM agree.
  const struct JNIInvokeInterface* functions;

  jint DestroyJavaVM() { return functions->DestroyJavaVM(this); }
  jint AttachCurrentThread(void** penv, void* args) {
    return functions->AttachCurrentThread(this, penv, args);
  }
  // Overload for a JNIEnv** so callers need no cast; it reinterprets the pointer as the void** the
  // table entry takes.
  jint AttachCurrentThread(JNIEnv** penv, void* args) {
    return functions->AttachCurrentThread(this, reinterpret_cast<void**>(penv), args);
  }
  jint DetachCurrentThread() { return functions->DetachCurrentThread(this); }
  jint GetEnv(void** penv, jint version) { return functions->GetEnv(this, penv, version); }
  jint AttachCurrentThreadAsDaemon(void** penv, void* args) {
    return functions->AttachCurrentThreadAsDaemon(this, penv, args);
  }
  jint AttachCurrentThreadAsDaemon(JNIEnv** penv, void* args) {
    return functions->AttachCurrentThreadAsDaemon(this, reinterpret_cast<void**>(penv), args);
  }
};
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The invocation API of a JVM library, and what a native library may define.
jint JNI_GetDefaultJavaVMInitArgs(void* args);
// JNI_CreateJavaVM builds a VM from a JavaVMInitArgs passed as args, attaches the calling thread
// and stores its env in penv. JNI_GetCreatedJavaVMs writes at most bufLen VM pointers and stores
// the number of existing VMs in nVMs.
jint JNI_CreateJavaVM(JavaVM** pvm, void** penv, void* args);
jint JNI_GetCreatedJavaVMs(JavaVM** vms, jsize bufLen, jsize* nVMs);
// A native library may define JNI_OnLoad, which runs when the library is loaded and returns the
// JNI version the library needs; returning a version the VM does not support makes the load fail.
// JNI_OnUnload runs when the class loader that loaded the library is collected.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);
JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void* reserved);

#ifdef __cplusplus
}
#endif

#endif
