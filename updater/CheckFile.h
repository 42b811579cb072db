#ifndef HALYARD_CHECKFILE_H
#define HALYARD_CHECKFILE_H

// The update cycle. Its thread asks the update server for the list of
// updatable files, then serves the names the application reports one at a
// time: a file-check request per listed name, a download into the name's
// "_new" file when a newer version is offered, digest check, unpacking and
// recording in the local store. Replies arrive through the NetworkListener
// callbacks on the network handler thread.
//
// Locks: the list lock guards downList and is held for a whole reply step;
// the queue lock guards checkQueue and the busy state. Order: task-table
// lock (network engine), list lock, store lock, queue lock.

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "DownInfo.h"
#include "FileDesc.h"
#include "net/BaseThread.h"
#include "net/CriticalSectionLock.h"
#include "net/DequeList.h"
#include "net/Event.h"
#include "net/NetworkListener.h"

class LoadConfig;
class PackageDispatch;
class ReportInfo;
struct LocalInfo;

class CheckFile : public NetworkListener, public BaseThread {
 public:
  static CheckFile* CreateInstance();
  static CheckFile* GetInstance() { return m_CheckFile; }
  // Destroys the singleton; Stop and UnInitCheckFile must have run.
  static void ReleaseInstance();

  // Starts the module: statistics report, network engine, local store and
  // the update thread. Takes ownership of `info`. A second call returns 0
  // and changes nothing (the caller keeps its `info`; see *adopted).
  int InitCheckFile(int reserved, const char* workDir, LocalInfo* info, bool* adopted);
  // Answers 0 with an empty `out` (256 bytes) when not started; otherwise
  // the store's answer (which file to load).
  int CheckFileIsUpdate(const char* name, char* out);
  // The application runs `version` of `name`: queue a check when the store
  // wants one. 0 when not started.
  int SetCurrentAPKFileVersion(const char* name, const char* version);
  // Stops the network threads and joins the update thread.
  int Stop();
  // Frees the network engine, the store and the report object.
  int UnInitCheckFile();
  bool IsInitialized() const { return initialized_; }

  // NetworkListener, on the network handler thread.
  int RealData(PackageType type, const char* key, int keyLength, int status, const char* data,
               int length) override;
  int SetFileSize(const char* key, int size) override;
  int RedirectRequest(const char* key, unsigned keyLength, PackageType type,
                      const char* location, unsigned port) override;
  // A request that ended without its reply: the file it was for is given
  // up at once (a download's "_new" file is closed and never recorded) and
  // the next name is taken. Answers 4106 for a request that was still
  // wanted, 0 for one already settled.
  int TaskClosed(PackageType type, const char* key, int keyLength) override;

  // Largest zip entry unpacked: 128 MiB. The biggest native libraries an
  // application ships for 32-bit ARM (browser and game engines) are a few
  // tens of MiB; twice the largest of them still leaves the working
  // directory's worst case (archive, unpacked entry, the file in use) far
  // inside a handset's free storage.
  static constexpr uint32_t kMaxUnzippedSize = 128u * 1024 * 1024;
  // Highest compression ratio accepted for entries over 1 MiB. Deflate
  // shrinks machine code 2-4 times and even libraries full of zero-filled
  // tables stay well below 20; only crafted archives come near deflate's
  // ceiling of about 1000.
  static constexpr uint32_t kMaxCompressionRatio = 100;

  // Unpacks the first entry of the zip archive `archive` into `output`.
  // An entry over kMaxUnzippedSize or kMaxCompressionRatio is refused
  // before anything is written. `stop`, when given, is checked between
  // pieces of 64 KiB: once it is set the unpacking ends with 28676 and no
  // output. `digest`, when given, is fed the unpacked bytes.
  // 0; 2 missing path; 28672 not an archive; 28673-28677 see .cpp.
  static int UnzipFile(const char* archive, const char* output,
                       const std::atomic<bool>* stop = nullptr, MD5_CTX* digest = nullptr);
  // Splits "http://host/path" into path (from the first "/"), host and the
  // host's dotted address (20 bytes). 21 without "/"; 2 for a URL with a
  // space or control character (it would split the request) or a part
  // over 255 bytes; or a resolver code.
  static int GetServerInfo(const char* url, char* path, char* host, char* address);
  // A name the server gives for a file in the working directory: not empty,
  // at most 255 bytes, no "/" and no "..".
  static bool IsSafeFileName(const std::string& name);

  // Seconds without any reply activity after which a file under work is
  // given up and the next name is taken: the last resort for a connection
  // that stays open but silent (closed connections are given up at once
  // through TaskClosed). 30 by default; tests shorten it.
  static void SetStallSeconds(int seconds) { m_stallSeconds = seconds; }

 protected:
  void ThreadProc() override;

 private:
  CheckFile();
  ~CheckFile() override;

  int InitNetworkInfo();
  int InitLocalFileInfo();
  void UnInitNetworkInfo();
  void UnInitLocalFileInfo();

  // Queue.
  int PostMsgToThread(const char* name);
  void StartNextFileUpdate();
  bool TakeNextName(std::string* name, bool* busy);
  void NoteActivity();
  bool StallExpired();
  void GiveUpStalledFile();
  void WaitForFileList();
  void SettleFileList(bool usable);
  int AbandonOutstanding(TaskType kind);
  void ForgetSettledRequests();

  // Requests.
  int RequestUpdateFileName();
  int RequestFileUpdateConfig(FileInfoDesc* file);
  int InsertDownTaskInfo(PackageType packageType, TaskType taskType, const char* path,
                         long pathLength, const char* address, unsigned port, const char* host,
                         const char* digest, const char* version, int fd, int expectedSize,
                         const char* fileName = nullptr, int hops = 0,
                         const OfferSignature* signature = nullptr);
  int CreateHTTPDownTask(DownInfo* info, const char* address, unsigned port, const char* host);
  int GetFileTask(DownInfo** out, PackageType type, const char* key, int keyLength);

  // Replies.
  int RouteReply(PackageType type, const char* key, int keyLength, int status, const char* data,
                 int length);
  int FollowRedirect(const char* key, unsigned keyLength, PackageType type, const char* location,
                     unsigned port);
  int CloseRequest(PackageType type, const char* key, int keyLength);
  int HandleMsgInfo(DownInfo* info, const char* data, int length);
  int HandleDataInfo(DownInfo* info, const char* data, int length);
  int HandleWholeDownload(DownInfo* info, const char* data, int length);
  int HandleFileUpdateInfo(const std::string& name);
  bool CheckFileIsNeedUpdate(const std::string& name);
  int StartFileCheckRequest(DownInfo* info, UpdateFileInfo* reply);
  int GetErrorReuqestFileName(DownInfo* info, UpdateFileInfo* reply, char* name);
  int CheckIsUpdateErrorVerion(const char* name, UpdateFileInfo* reply);
  int SetUpdateFileReady(UpdateFileInfo* reply);
  int DownNewFileInfo(const char* target, UpdateFileInfo* reply, const char* address,
                      const char* path, const char* host,
                      const OfferSignature* signature = nullptr);
  void AbandonDownload(DownInfo* info);
  // Removes the "_new" and "_new_unzip" files of the download for `name`.
  void DiscardDownloadFiles(const std::string& name);

  // Finishing a download.
  // Checks, unpacks and records a complete download; on any failure its
  // files are removed.
  int SetFileDownlandOver(DownInfo* info);
  int FinishDownload(DownInfo* info, bool* keep);
  int CheckMD5Value(DownInfo* info);
  // A build with publisher keys: the offer of a check reply carries a
  // signature of a sequence above the one the store holds for the file
  // (44 otherwise); the download then checks it (VerifyDownloadSignature).
  int CheckOfferSignature(const UpdateFileInfo* reply, OfferSignature* out);
  // The signature of a complete download verifies under a built-in key
  // over the statement of the app's version, the name, the version, the
  // sequence and the size and digest of the bytes received. 44 otherwise.
  int VerifyDownloadSignature(DownInfo* info);
  static char GetHexValue(int nibble);
  static void StringToUpper(char* text, int length);

  static CheckFile* m_CheckFile;
  static std::atomic<int> m_stallSeconds;

  PackageDispatch* dispatcher_ = nullptr;
  LoadConfig* store_ = nullptr;
  ReportInfo* report_ = nullptr;
  int reserved_ = 0;
  char workDir_[256] = {0};
  LocalInfo* localInfo_ = nullptr;
  Event fileListEvent_;  // timed waits notice a lost reply
  CriticalSectionLock queueLock_;
  DequeList<std::string> checkQueue_;
  Event checkQueueEvent_;  // timed waits while a file is under work
  std::atomic<bool> stopFlag_{false};
  std::vector<DownInfo*> downList_;
  CriticalSectionLock listLock_;
  FileSearchSrvDesc fileList_;
  char checkServerAddress_[20] = {0};
  char checkServerPath_[256] = {0};
  char checkServerHost_[256] = {0};
  bool initialized_ = false;

  // One file at a time: set when a name is taken, cleared when the queue
  // advances. Guarded by the queue lock.
  bool busy_ = false;
  std::atomic<int64_t> lastActivity_{0};  // monotonic seconds
  bool threadStarted_ = false;
  bool eventsCreated_ = false;
};

#endif
