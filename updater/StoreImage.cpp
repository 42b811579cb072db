/*
 * Reads and writes the byte image of the local store: a fixed header, one record per file, and an
 * optional trailer of 64-bit sequences. ReadStoreImage checks the tag and the stated length, then
 * walks the rest through a bounded Cursor. It compares the updater version and the application
 * version name and build with those already in `desc` before decoding any record. Records are
 * gathered in owned pointers and handed to `desc` only once the whole image has parsed.
 * EncodeStoreImage writes the same layout, adds the trailer only when some sequence is nonzero,
 * and patches the total length last.
 */
#include "StoreImage.h"

#include <string.h>

#include <memory>

#include "UpdaterCodes.h"
#include "net/HalyardLog.h"

// The array holds a terminator, but only the first g_ResConfigFileTagLength (4) bytes are compared
// or written.
const char g_ResConfigFileTag[] = "ZPLT";
// Matched against a std::string of the four read bytes, so the terminator takes no part in the
// match.
const char g_SequenceTrailerTag[] = "HSEQ";

namespace {

// Builds a value from four bytes, least significant first: bytes 10 00 01 00 give 0x00010010, that
// is 65552.
uint32_t GetLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The inverse of GetLE32: 148 is appended as the bytes 94 00 00 00.
void PutLE32(std::string* out, uint32_t v) {
  char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
               static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  out->append(b, 4);
}

// A bounded cursor over the stated extent of the image.
class Cursor {
 public:
  Cursor(const unsigned char* data, size_t size) : data_(data), size_(size) {}

  // pos_ never passes size_, because every read checks before it advances, so `size_ - pos_`
  // cannot wrap.
  bool U32(uint32_t* v) {
    if (size_ - pos_ < 4) return false;
    *v = GetLE32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool Bytes(size_t n, std::string* out) {
    if (size_ - pos_ < n) return false;
    out->assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  size_t Left() const { return size_ - pos_; }
  // A stated length above 255 fails before Bytes runs, so a length field alone can never make it
  // copy a large block.
  bool Text(std::string* out) {
    uint32_t n;
    return U32(&n) && n <= kStoreMaxText && Bytes(n, out);
  }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Fields are read in exactly the order EncodeStoreImage writes them. Stored pending and installed
// values are read back as signed, so 0xFFFFFFFF becomes -1.
bool ReadRecord(Cursor* c, LocalInfoRecord* r) {
  uint32_t pending, installed, badCount;
  std::string digest;
  if (!c->Text(&r->name) || !c->U32(&r->size) || !c->U32(&pending) || !c->U32(&installed) ||
      !c->Bytes(32, &digest) || !c->Text(&r->version) || !c->U32(&badCount)) {
    return false;
  }
  r->pending = static_cast<int32_t>(pending);
  r->installed = static_cast<int32_t>(installed);
  // The writer NUL-pads the fixed 32-byte field, so a shorter digest comes back at its own length
  // and a full 32-byte one is kept whole.
  r->digest.assign(digest.c_str(), strnlen(digest.data(), digest.size()));
  // badCount itself is not capped, but each pass consumes at least 4 bytes or fails, so the loop
  // ends within the cursor's extent.
  for (uint32_t i = 0; i < badCount; ++i) {
    std::string bad;
    if (!c->Text(&bad)) return false;
    r->badVersions.push_back(bad);
  }
  return true;
}

// Refusing texts over 255 bytes keeps every written text within what Cursor::Text accepts.
bool AppendText(std::string* out, const std::string& text) {
  if (text.size() > kStoreMaxText) return false;
  PutLE32(out, static_cast<uint32_t>(text.size()));
  out->append(text);
  return true;
}

}  // namespace

int ReadStoreImage(const unsigned char* data, size_t size, LocalConfigDesc* desc) {
  // Fewer than 8 bytes cannot hold the tag and the length.
  if (size < 8) return kUpdReadFailed;
  if (memcmp(data, g_ResConfigFileTag, g_ResConfigFileTagLength) != 0) return kUpdBadTag;
  uint32_t total = GetLE32(data + 4);
  // A total below 8 would make `total - 8` wrap.
  if (total < 8 || total > kStoreMaxSize) return kStoreUnusable;
  // Bytes beyond `total` are never looked at, because the cursor covers only the stated extent.
  if (size < total) return kUpdReadFailed;

  Cursor c(data + 8, total - 8);
  uint32_t updaterVersion, build, count;
  std::string name;
  if (!c.U32(&updaterVersion)) return kStoreUnusable;
  // Checked first, so an image from another updater version is refused without reading further.
  if (updaterVersion != desc->updaterVersion) {
    HalyardLog("引导文件版本错误");
    return kUpdUpdaterVersionDiffers;
  }
  if (!c.Bytes(sizeof(desc->appVersionName), &name) || !c.U32(&build)) return kStoreUnusable;
  std::string storedName(name.c_str(), strnlen(name.data(), name.size()));
  // Bounded by the array size, so a name that fills the array without a terminator is still read
  // safely.
  std::string currentName(desc->appVersionName,
                          strnlen(desc->appVersionName, sizeof(desc->appVersionName)));
  // An empty current name always refuses the image, even when the stored name is empty too.
  if (currentName.empty() || currentName != storedName || build != desc->appVersionBuild) {
    HalyardLog(
        "本地配置文件中app版本号不匹配,localConfig.appVersion=%s,current appver=%s,"
        "localConfig.appVersionBuild=%d,current appverBuild=%d",
        storedName.c_str(), currentName.c_str(), static_cast<int>(build),
        static_cast<int>(desc->appVersionBuild));
    return kUpdAppVersionDiffers;
  }
  if (!c.U32(&count)) return kStoreUnusable;

  // Owned pointers free every record on any early return, so `desc` is left untouched on failure.
  std::vector<std::unique_ptr<LocalInfoRecord>> read;
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<LocalInfoRecord> r(new LocalInfoRecord);
    if (!ReadRecord(&c, r.get())) return kStoreUnusable;
    read.push_back(std::move(r));
  }
  // The sequences of signed offers, when there are any: exactly one per
  // record. Other bytes after the records are ignored, as they always were.
  std::string tag;
  // With fewer than 4 bytes left, or 4 bytes other than the tag, the trailer is treated as absent
  // and every sequence stays 0.
  if (c.Left() >= 4 && c.Bytes(4, &tag) && tag == g_SequenceTrailerTag) {
    // Exactly 8 bytes per record must follow the tag: 3 records need 24 bytes, and 23 or 25 make
    // the image unusable.
    if (c.Left() != 8 * static_cast<size_t>(count)) return kStoreUnusable;
    for (auto& r : read) {
      uint32_t low, high;
      if (!c.U32(&low) || !c.U32(&high)) return kStoreUnusable;
      r->sequence = static_cast<uint64_t>(high) << 32 | low;
    }
  }
  // Records are appended, so recordCount also counts any records `desc` already held.
  for (auto& r : read) desc->records.push_back(r.release());
  desc->recordCount = static_cast<uint32_t>(desc->records.size());
  return 0;
}

int EncodeStoreImage(const LocalConfigDesc& desc, std::string* image) {
  std::string out;
  out.append(g_ResConfigFileTag, g_ResConfigFileTagLength);
  // Placeholder, patched at the end once the size is known.
  PutLE32(&out, 0);  // total length, set below
  PutLE32(&out, desc.updaterVersion);
  out.append(desc.appVersionName, sizeof(desc.appVersionName));
  PutLE32(&out, desc.appVersionBuild);
  PutLE32(&out, static_cast<uint32_t>(desc.records.size()));
  for (const LocalInfoRecord* r : desc.records) {
    if (!AppendText(&out, r->name)) return kUpdWriteFailed;
    PutLE32(&out, r->size);
    PutLE32(&out, static_cast<uint32_t>(r->pending));
    PutLE32(&out, static_cast<uint32_t>(r->installed));
    char digest[32] = {0};
    // A digest longer than 32 bytes is cut; a shorter one is padded with zeros.
    memcpy(digest, r->digest.data(), r->digest.size() < 32 ? r->digest.size() : 32);
    out.append(digest, sizeof(digest));
    if (!AppendText(&out, r->version)) return kUpdWriteFailed;
    PutLE32(&out, static_cast<uint32_t>(r->badVersions.size()));
    for (const std::string& bad : r->badVersions) {
      if (!AppendText(&out, bad)) return kUpdWriteFailed;
    }
    // Checked after each record, so encoding stops at the first record that crosses 4096 bytes.
    if (out.size() > kStoreMaxSize) return kUpdWriteFailed;
  }
  bool sequenced = false;
  // When every sequence is 0 no trailer is written, and the reader yields 0 sequences anyway, so
  // the image round-trips.
  for (const LocalInfoRecord* r : desc.records) sequenced = sequenced || r->sequence != 0;
  if (sequenced) {
    // Once the trailer is present, every record gets an entry, zeros included, to meet the
    // reader's exact-length rule.
    out.append(g_SequenceTrailerTag, 4);
    for (const LocalInfoRecord* r : desc.records) {
      PutLE32(&out, static_cast<uint32_t>(r->sequence & 0xffffffffu));
      PutLE32(&out, static_cast<uint32_t>(r->sequence >> 32));
    }
    if (out.size() > kStoreMaxSize) return kUpdWriteFailed;
  }
  uint32_t total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((total >> (8 * i)) & 0xff);
  // `*image` is replaced only on success; every failure above leaves it as it was.
  image->swap(out);
  return 0;
}
