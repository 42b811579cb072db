// One task's reply, cut into reads at points the input chooses, through the
// real task dispatch (PackageDispatch with HTTPProtocol and the chunked-body
// decoder) on the socketless engine. The listener checks the contract of
// NetworkListener.h:
//  - every call names the task's key; the task has left the table before
//    the call that ends it, and no call follows that one;
//  - message bodies and file pieces are the reply's own body bytes in order
//    (for a chunked file, its content without the framing, the same as when
//    the body is decoded in one piece), never more than the size announced;
//  - a task ends exactly once, and none is left once its connection closed;
//  - a task cancelled from inside one of its calls gets no call afterwards.
//
// Input: byte 0 = flags (bit 0 file download, bit 1 connection refused,
// bit 2 the listener follows a redirect with a new task, bit 3 the listener
// cancels its task in its first call that does not end it, bits 4-7 count N
// of read-size bytes), then N read sizes (each byte + 1, used in turn), then
// the reply bytes.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "FuzzCheck.h"
#include "NoSocketEngine.h"
#include "net/ChunkedBody.h"
#include "net/Globals.h"
#include "net/NetworkListener.h"
#include "net/PackageDispatch.h"

namespace {

const char kKey[] = "/list?os=1&so_name=libfoo.so";
const char kRequest[] =
    "GET /list?os=1&so_name=libfoo.so HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n";

class CheckingListener : public NetworkListener {
 public:
  // `body` is everything after the reply's header; `content` the chunk
  // content in it, decoded in one piece.
  CheckingListener(const std::string& key, const std::string& body, const std::string& content,
                   bool followRedirect, bool cancelEarly)
      : key_(key),
        body_(body),
        content_(content),
        followRedirect_(followRedirect),
        cancelEarly_(cancelEarly) {}

  ~CheckingListener() override { delete child_; }

  int RealData(PackageType type, const char* key, int keyLength, int status, const char* data,
               int length) override {
    CheckCall(type, key, keyLength);
    FUZZ_CHECK(length >= 0 && (length == 0 || data != nullptr));
    if (type == PACKAGE_FILE && status == 0) {
      // A piece of a download: of the announced size, or of chunked content
      // whose total is announced just before the last piece.
      if (sizeKnown_)
        FUZZ_CHECK(delivered_.size() + static_cast<size_t>(length) <= static_cast<size_t>(size_));
      delivered_.append(data, static_cast<size_t>(length));
      // (A chunked body read at once also has its total announced first.)
      FUZZ_CHECK(IsPrefix(delivered_, content_) ||
                 (sizeBeforePieces_ && IsPrefix(delivered_, body_)));
      pieces_++;
      bool last = sizeKnown_ && delivered_.size() == static_cast<size_t>(size_);
      FUZZ_CHECK(last || !totalAfterPieces_);
      if (last) return End();
      return MaybeCancel();
    }
    if (status < 200 || status > 299) {
      FUZZ_CHECK(data == nullptr && length == 0);
      return End();
    }
    // A whole body: the announced length of a message, or everything up to
    // the end marker.
    FUZZ_CHECK(!sizeKnown_);
    FUZZ_CHECK(IsPrefix(std::string(data, static_cast<size_t>(length)), body_));
    return End();
  }

  int SetFileSize(const char* key, int size) override {
    CheckCall(PACKAGE_FILE, key, static_cast<int>(strlen(key)));
    FUZZ_CHECK(!sizeKnown_ && size >= 0 && static_cast<size_t>(size) >= delivered_.size());
    sizeKnown_ = true;
    size_ = size;
    sizeBeforePieces_ = pieces_ == 0;
    totalAfterPieces_ = pieces_ > 0;
    return MaybeCancel();
  }

  int RedirectRequest(const char* key, unsigned keyLength, PackageType type, const char* location,
                      unsigned port) override {
    CheckCall(type, key, static_cast<int>(keyLength));
    FUZZ_CHECK(location != nullptr && strlen(location) < static_cast<size_t>(g_MaxValueSize));
    FUZZ_CHECK(port == 80);
    End();
    if (followRedirect_ && location[0] != '\0') {
      // As the update flow does: a new task from inside the call.
      std::string request = "GET " + std::string(location) + " HTTP/1.1\r\n\r\n";
      child_ = new CheckingListener(location, std::string(), std::string(), false, false);
      if (PackageDispatch::GetInstance()->CreateDownlandTask(
              type, "127.0.0.1", static_cast<unsigned short>(port), location, request.data(),
              static_cast<int>(request.size()), child_) != 0) {
        delete child_;
        child_ = nullptr;
      }
    }
    return 0;
  }

  int TaskClosed(PackageType type, const char* key, int keyLength) override {
    CheckCall(type, key, keyLength);
    return End();
  }

  bool ended() const { return ended_ && (child_ == nullptr || child_->ended()); }

 private:
  void CheckCall(PackageType type, const char* key, int keyLength) {
    FUZZ_CHECK(!ended_);
    FUZZ_CHECK(key != nullptr && keyLength >= 0);
    FUZZ_CHECK(std::string(key, static_cast<size_t>(keyLength)) == key_);
    if (!typeSeen_) {
      type_ = type;
      typeSeen_ = true;
    }
    FUZZ_CHECK(type == type_);
  }

  // The call that ends the task: it has left the table already.
  int End() {
    FUZZ_CHECK(child_ == nullptr && PackageDispatch::TaskCount() == 0);
    ended_ = true;
    return 0;
  }

  // A task already out of the table (a chunked download's total comes
  // just before its last piece) has nothing left to cancel.
  int MaybeCancel() {
    if (!cancelEarly_) return 0;
    // Every call before the last comes while the task is listed.
    FUZZ_CHECK(PackageDispatch::GetInstance()->CancelTask(this) == 1);
    ended_ = true;
    return 0;
  }

  static bool IsPrefix(const std::string& s, const std::string& of) {
    return s.size() <= of.size() && memcmp(s.data(), of.data(), s.size()) == 0;
  }

  std::string key_;
  std::string body_;
  std::string content_;
  bool followRedirect_;
  bool cancelEarly_;
  bool typeSeen_ = false;
  PackageType type_ = PACKAGE_MESSAGE;
  bool ended_ = false;
  bool sizeKnown_ = false;
  bool sizeBeforePieces_ = false;  // from "content-length:", or chunked read at once
  bool totalAfterPieces_ = false;  // a chunked download's total
  int size_ = 0;
  int pieces_ = 0;
  std::string delivered_;
  CheckingListener* child_ = nullptr;
};

PackageDispatch* Engine() {
  static PackageDispatch* dispatch = [] {
    PackageDispatch* d = PackageDispatch::CreateInstance();
    if (d == nullptr || d->InitPackageDispatch() != 0) __builtin_trap();
    return d;
  }();
  return dispatch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  PackageDispatch* dispatch = Engine();
  const uint8_t flags = data[0];
  const PackageType type = (flags & 1) ? PACKAGE_FILE : PACKAGE_MESSAGE;
  const bool refused = (flags & 2) != 0;
  size_t sizeCount = flags >> 4;
  data++;
  size--;
  if (sizeCount > size) sizeCount = size;
  const uint8_t* sizes = data;
  const char* reply = reinterpret_cast<const char*>(data + sizeCount);
  const size_t replyLength = size - sizeCount;

  std::string whole(reply, replyLength);
  size_t headerEnd = whole.find("\r\n\r\n");
  std::string body = headerEnd == std::string::npos ? std::string() : whole.substr(headerEnd + 4);
  std::string content;
  ChunkedDecoder().Feed(body.data(), static_cast<int>(body.size()), &content);

  no_socket_engine::Forget();
  {
    CheckingListener listener(kKey, body, content, (flags & 4) != 0, (flags & 8) != 0);
    FUZZ_CHECK(dispatch->CreateDownlandTask(type, "127.0.0.1", 80, kKey, kRequest,
                                            static_cast<int>(sizeof(kRequest) - 1),
                                            &listener) == 0);
    const no_socket_engine::Connection first = no_socket_engine::Connections().front();
    no_socket_engine::Deliver(first.socket, POST_CONNECT, nullptr, 0, !refused);
    if (!refused) {
      FUZZ_CHECK(no_socket_engine::Connections().front().sent == kRequest);
      size_t done = 0;
      for (size_t i = 0; done < replyLength; i++) {
        size_t piece = sizeCount == 0 ? replyLength : sizes[i % sizeCount] + 1u;
        if (piece > replyLength - done) piece = replyLength - done;
        no_socket_engine::Deliver(first.socket, POST_RECV, reply + done, static_cast<int>(piece));
        done += piece;
      }
    }
    // Every connection closes in the end (the peer, or the engine's own
    // close of a finished task, which no longer finds it).
    for (const no_socket_engine::Connection& c : no_socket_engine::Connections()) {
      no_socket_engine::Deliver(c.socket, POST_CLOSE);
    }
    FUZZ_CHECK(PackageDispatch::TaskCount() == 0);
    FUZZ_CHECK(listener.ended());
  }
  return 0;
}
