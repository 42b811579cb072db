/*
 * Builds and parses the updater's store file byte by byte, apart from the module's own encoder, so
 * tests can make stores and check what the module wrote. Store and Record hold the decoded fields.
 * Encode turns a Store into the little-endian layout, and Decode turns it back by reading through
 * Reader's bounds-checked cursor. Encode writes the total length last, into bytes 4 to 7, so it
 * needs the finished buffer. ReadFile and WriteFile move whole files in binary mode.
 */
#ifndef HALYARD_TESTS_STOREBYTES_H
#define HALYARD_TESTS_STOREBYTES_H

// A second, independent reading of the "fileDesc.dat" layout for tests:
// builds store files byte by byte and reads them back, so the module's own
// encoder is checked against the documented layout rather than itself.

#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace storebytes {

struct Record {
  std::string name;
  uint32_t size = 0;
  uint32_t pending = 0;
  uint32_t installed = 0;
  std::string digest;  // up to 32 characters, zero padded
  std::string version;
  std::vector<std::string> bad;
  uint64_t sequence = 0;  // of a signed offer; written only when some is set
};

struct Store {
  std::string tag = "ZPLT";
  uint32_t updaterVersion = 3;
  std::string appVersionName;
  uint32_t appVersionBuild = 0;
  std::vector<Record> records;
};

// Little-endian: 0x01020304 is appended as bytes 04 03 02 01.
inline void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline void PutText(std::string* s, const std::string& t) {
  Put32(s, static_cast<uint32_t>(t.size()));
  *s += t;
}

// A store with no records is 148 bytes: tag 4, length 4, version 4, name 128, build 4, count 4.
// Names longer than 128 bytes and digests longer than 32 are cut to fit.
inline std::string Encode(const Store& st) {
  std::string s = st.tag;
  // This is a placeholder for the total length, which is patched in once the whole buffer is
  // built.
  Put32(&s, 0);
  Put32(&s, st.updaterVersion);
  std::string name = st.appVersionName;
  name.resize(128, '\0');
  s += name;
  Put32(&s, st.appVersionBuild);
  Put32(&s, static_cast<uint32_t>(st.records.size()));
  for (const Record& r : st.records) {
    PutText(&s, r.name);
    Put32(&s, r.size);
    Put32(&s, r.pending);
    Put32(&s, r.installed);
    std::string d = r.digest;
    d.resize(32, '\0');
    s += d;
    PutText(&s, r.version);
    Put32(&s, static_cast<uint32_t>(r.bad.size()));
    for (const std::string& b : r.bad) PutText(&s, b);
  }
  bool sequenced = false;
  for (const Record& r : st.records) sequenced = sequenced || r.sequence != 0;
  // The sequence block holds one 64-bit value per record, in record order, low word first. A store
  // whose sequences are all 0 has no block at all.
  if (sequenced) {
    s += "HSEQ";
    for (const Record& r : st.records) {
      Put32(&s, static_cast<uint32_t>(r.sequence));
      Put32(&s, static_cast<uint32_t>(r.sequence >> 32));
    }
  }
  uint32_t total = static_cast<uint32_t>(s.size());
  for (int i = 0; i < 4; ++i) s[4 + i] = static_cast<char>((total >> (8 * i)) & 0xff);
  return s;
}

// The reader keeps a reference, so the string must outlive it.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  // Each read fails without moving the cursor when too few bytes remain.
  bool U32(uint32_t* v) {
    if (pos_ + 4 > s_.size()) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(static_cast<uint8_t>(s_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool Bytes(size_t n, std::string* out) {
    if (pos_ + n > s_.size()) return false;
    *out = s_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool Text(std::string* out) {
    uint32_t n;
    return U32(&n) && Bytes(n, out);
  }
  size_t pos() const { return pos_; }

 private:
  const std::string& s_;
  size_t pos_ = 0;
};

// False when the bytes do not follow the layout exactly (the stated total
// length must equal the file's size).
inline bool Decode(const std::string& s, Store* st) {
  Reader r(s);
  uint32_t total, count;
  std::string name;
  if (!r.Bytes(4, &st->tag) || !r.U32(&total) || total != s.size() ||
      !r.U32(&st->updaterVersion) || !r.Bytes(128, &name) || !r.U32(&st->appVersionBuild) ||
      !r.U32(&count)) {
    return false;
  }
  // c_str() stops at the first zero byte, which drops the padding. A name with no zero byte keeps
  // all 128 bytes.
  st->appVersionName = name.c_str();
  st->records.clear();
  for (uint32_t i = 0; i < count; ++i) {
    Record rec;
    uint32_t nbad;
    if (!r.Text(&rec.name) || !r.U32(&rec.size) || !r.U32(&rec.pending) ||
        !r.U32(&rec.installed) || !r.Bytes(32, &rec.digest) || !r.Text(&rec.version) ||
        !r.U32(&nbad)) {
      return false;
    }
    rec.digest = rec.digest.c_str();
    for (uint32_t k = 0; k < nbad; ++k) {
      std::string b;
      if (!r.Text(&b)) return false;
      rec.bad.push_back(b);
    }
    st->records.push_back(rec);
  }
  std::string tag;
  // Any bytes after the records must start the sequence block. When there are none, tag stays
  // empty and every sequence keeps its default of 0.
  if (r.pos() < s.size() && (!r.Bytes(4, &tag) || tag != "HSEQ")) return false;
  for (size_t i = 0; !tag.empty() && i < st->records.size(); ++i) {
    uint32_t lo, hi;
    if (!r.U32(&lo) || !r.U32(&hi)) return false;
    st->records[i].sequence = static_cast<uint64_t>(hi) << 32 | lo;
  }
  // Bytes left after the sequence block make the decode fail.
  return r.pos() == s.size();
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  // Truncating leaves the file holding exactly data.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

}  // namespace storebytes

#endif
