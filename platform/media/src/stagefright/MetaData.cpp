/*
 * Keeps a thread-safe map from integer keys to typed values, guarded by one mutex. Each value is
 * an Item tagged with its type. Setters build the Item outside the lock and then replace whatever
 * the key held. Getters succeed only when both the key and the stored type match. The numeric
 * getters go through find(), which copies the Item out under the lock. findCString reads the
 * stored item in place instead.
 */
#include <media/stagefright/MetaData.h>

namespace android {

MetaData::MetaData() {}

// Only the items are copied, under the source's lock. The explicit RefBase() gives the copy its
// own new reference count instead of the source's.
MetaData::MetaData(const MetaData& from) : RefBase() {
  Mutex::Autolock lock(from.mLock);
  mItems = from.mItems;
}

MetaData::~MetaData() {}

void MetaData::clear() {
  Mutex::Autolock lock(mLock);
  mItems.clear();
}

bool MetaData::remove(uint32_t key) {
  Mutex::Autolock lock(mLock);
  return mItems.erase(key) > 0;
}

// Each setter reports whether the key already held a value (the platform's
// "overwrote" result).
bool MetaData::setCString(uint32_t key, const char* value) {
  Item item;
  item.type = TYPE_C_STRING;
  // A null value is stored as an empty string, so findCString later hands back "" rather than
  // null.
  item.str = value ? value : "";
  Mutex::Autolock lock(mLock);
  // The count is taken before the assignment so the result reflects the earlier state. The
  // assignment then replaces an item of any type, so setInt32 over a string key turns it into an
  // int32.
  bool overwrote = mItems.count(key) > 0;
  mItems[key] = item;
  return overwrote;
}

bool MetaData::setInt32(uint32_t key, int32_t value) {
  Item item;
  item.type = TYPE_INT32;
  // Int32 values share the 64-bit field and are narrowed again by findInt32.
  item.i64 = value;
  Mutex::Autolock lock(mLock);
  bool overwrote = mItems.count(key) > 0;
  mItems[key] = item;
  return overwrote;
}

bool MetaData::setInt64(uint32_t key, int64_t value) {
  Item item;
  item.type = TYPE_INT64;
  item.i64 = value;
  Mutex::Autolock lock(mLock);
  bool overwrote = mItems.count(key) > 0;
  mItems[key] = item;
  return overwrote;
}

bool MetaData::setFloat(uint32_t key, float value) {
  Item item;
  item.type = TYPE_FLOAT;
  item.f = value;
  Mutex::Autolock lock(mLock);
  bool overwrote = mItems.count(key) > 0;
  mItems[key] = item;
  return overwrote;
}

bool MetaData::setPointer(uint32_t key, void* value) {
  Item item;
  item.type = TYPE_POINTER;
  item.ptr = value;
  Mutex::Autolock lock(mLock);
  bool overwrote = mItems.count(key) > 0;
  mItems[key] = item;
  return overwrote;
}

bool MetaData::setRect(uint32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Item item;
  item.type = TYPE_RECT;
  item.rect[0] = left;
  item.rect[1] = top;
  item.rect[2] = right;
  item.rect[3] = bottom;
  Mutex::Autolock lock(mLock);
  bool overwrote = mItems.count(key) > 0;
  mItems[key] = item;
  return overwrote;
}

// A type mismatch fails the same way as a missing key: after setInt32(k, 5), findInt64(k) returns
// false and leaves *out untouched.
bool MetaData::find(uint32_t key, uint32_t type, Item* out) const {
  Mutex::Autolock lock(mLock);
  auto it = mItems.find(key);
  if (it == mItems.end() || it->second.type != type) return false;
  *out = it->second;
  return true;
}

// The returned pointer refers to the string held in mItems, not to a copy, so a later set, remove
// or clear of this key can leave it dangling.
bool MetaData::findCString(uint32_t key, const char** value) {
  // The string must outlive the call, so it is read from the stored item.
  Mutex::Autolock lock(mLock);
  auto it = mItems.find(key);
  if (it == mItems.end() || it->second.type != TYPE_C_STRING) return false;
  *value = it->second.str.c_str();
  return true;
}

bool MetaData::findInt32(uint32_t key, int32_t* value) {
  Item item;
  if (!find(key, TYPE_INT32, &item)) return false;
  *value = (int32_t)item.i64;
  return true;
}

bool MetaData::findInt64(uint32_t key, int64_t* value) {
  Item item;
  if (!find(key, TYPE_INT64, &item)) return false;
  *value = item.i64;
  return true;
}

bool MetaData::findFloat(uint32_t key, float* value) {
  Item item;
  if (!find(key, TYPE_FLOAT, &item)) return false;
  *value = item.f;
  return true;
}

bool MetaData::findPointer(uint32_t key, void** value) {
  Item item;
  if (!find(key, TYPE_POINTER, &item)) return false;
  *value = item.ptr;
  return true;
}

bool MetaData::findRect(uint32_t key, int32_t* left, int32_t* top, int32_t* right,
                        int32_t* bottom) {
  Item item;
  if (!find(key, TYPE_RECT, &item)) return false;
  *left = item.rect[0];
  *top = item.rect[1];
  *right = item.rect[2];
  *bottom = item.rect[3];
  return true;
}

bool MetaData::hasKey(uint32_t key) const {
  Mutex::Autolock lock(mLock);
  return mItems.count(key) > 0;
}

size_t MetaData::countEntries() const {
  Mutex::Autolock lock(mLock);
  return mItems.size();
}

}  // namespace android
