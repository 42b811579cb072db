#include "CheckFile.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "LoadConfig.h"
#include "LocalInfo.h"
#include "MonotonicClock.h"
#include "OfferVerify.h"
#include "PublisherKeys.h"
#include "ReportInfo.h"
#include "UpdaterCodes.h"
#include "net/AutoLock.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/PackageDispatch.h"

CheckFile* CheckFile::m_CheckFile = nullptr;
std::atomic<int> CheckFile::m_stallSeconds{30};

namespace {

typedef AutoLock<CriticalSectionLock> Guard;

int64_t NowSeconds() { return MonotonicMs() / 1000; }

}  // namespace

CheckFile* CheckFile::CreateInstance() {
  if (m_CheckFile == nullptr) m_CheckFile = new CheckFile;
  return m_CheckFile;
}

void CheckFile::ReleaseInstance() {
  delete m_CheckFile;
  m_CheckFile = nullptr;
}

CheckFile::CheckFile() = default;

CheckFile::~CheckFile() {
  for (DownInfo* d : downList_) {
    // A download cut off by the close leaves no partial file.
    if (d->fd > 0) {
      close(d->fd);
      DiscardDownloadFiles(d->fileName);
    }
    delete d;
  }
  downList_.clear();
  if (eventsCreated_) {
    fileListEvent_.CloseEvent();
    checkQueueEvent_.CloseEvent();
  }
  delete localInfo_;
}

int CheckFile::InitCheckFile(int reserved, const char* workDir, LocalInfo* info, bool* adopted) {
  *adopted = false;
  if (initialized_) return 0;
  initialized_ = true;
  reserved_ = reserved;
  localInfo_ = info;
  *adopted = true;
  // The working directory with one "/" appended must fit 256 bytes.
  if (workDir == nullptr || strlen(workDir) > sizeof(workDir_) - 2) return NET_ERR_ARGUMENT;
  snprintf(workDir_, sizeof(workDir_), "%s/", workDir);
  if (OffersMustBeSigned()) {
    HalyardLog("offers must be signed by one of %d publisher keys", g_PublisherKeyCount);
  } else {
    HalyardLog("no publisher key built in: offers are not signature-checked");
  }

  int ret = InitNetworkInfo();
  if (ret != 0) return ret;
  return InitLocalFileInfo();
}

int CheckFile::InitNetworkInfo() {
  report_ = ReportInfo::CreateInstance();
  if (report_ == nullptr) return NET_ERR_NO_MEMORY;
  // Statistics go to the update server's host, port 1863.
  if (localInfo_ != nullptr) {
    report_->SetReportServer(localInfo_->serverHost.c_str());
    report_->SetAppVersionName(localInfo_->appVersionName.c_str());
  }
  dispatcher_ = PackageDispatch::CreateInstance();
  if (dispatcher_ == nullptr) return NET_ERR_NO_MEMORY;
  return dispatcher_->InitPackageDispatch();
}

int CheckFile::InitLocalFileInfo() {
  store_ = LoadConfig::CreateInstance();
  if (store_ == nullptr) return NET_ERR_NO_MEMORY;
  int ret = store_->InitLoadConfig(workDir_, localInfo_);
  if (ret != 0) return ret;
  ret = fileListEvent_.CreateEvent();
  if (ret != 0) return ret;
  ret = checkQueueEvent_.CreateEvent();
  if (ret != 0) {
    fileListEvent_.CloseEvent();
    return ret;
  }
  eventsCreated_ = true;
  ret = CreateThread(eThreadRunNow);
  if (ret != 0) return ret;
  threadStarted_ = true;
  return 0;
}

int CheckFile::Stop() {
  // Set first: an unpacking on the handler thread watches it, so the
  // engine's stop below does not wait for a whole archive.
  stopFlag_ = true;
  if (dispatcher_ != nullptr) dispatcher_->Stop();
  if (eventsCreated_) fileListEvent_.SetEvent();
  if (eventsCreated_) checkQueueEvent_.SetEvent();
  if (threadStarted_) {
    JoinThread(nullptr);
    threadStarted_ = false;
  }
  return 0;
}

int CheckFile::UnInitCheckFile() {
  UnInitNetworkInfo();
  UnInitLocalFileInfo();
  ReportInfo::ReleaseInstance();
  report_ = nullptr;
  return 0;
}

void CheckFile::UnInitNetworkInfo() {
  if (dispatcher_ == nullptr) return;
  dispatcher_->UnInitPackageDispatch();
  PackageDispatch::ReleaseInstance();
  dispatcher_ = nullptr;
}

void CheckFile::UnInitLocalFileInfo() {
  if (store_ == nullptr) return;
  store_->UnInitLoadConfig();
  LoadConfig::ReleaseInstance();
  store_ = nullptr;
}

int CheckFile::CheckFileIsUpdate(const char* name, char* out) {
  out[0] = '\0';
  if (!initialized_ || store_ == nullptr) return 0;
  return store_->CheckFileIsUpdate(name, out);
}

int CheckFile::SetCurrentAPKFileVersion(const char* name, const char* version) {
  if (!initialized_ || store_ == nullptr) return 0;
  bool checkWanted = false;
  int ret = store_->SetCurrentAPKFileVersion(name, version, &checkWanted);
  if (ret == 0 && checkWanted) PostMsgToThread(name);
  return ret;
}

void CheckFile::ThreadProc() {
  NoteActivity();
  int ret = RequestUpdateFileName();
  if (ret != 0) {
    HalyardLog("file list request failed:%d", ret);
    return;
  }
  HalyardLog("wait file list request over");
  WaitForFileList();
  HalyardLog("file list request complate");
  bool busy = false;
  for (;;) {
    HalyardLog("wait file request");
    // While a file is under work, wake now and then to notice a stall.
    if (busy) {
      checkQueueEvent_.WaitForSingleObject(1000);
    } else {
      checkQueueEvent_.WaitForSingleObject();
    }
    if (stopFlag_) return;
    std::string name;
    if (!TakeNextName(&name, &busy)) continue;
    HalyardLog("recv %s file check update request", name.c_str());
    ret = HandleFileUpdateInfo(name);
    if (ret != 0) {
      if (report_ != nullptr) report_->ReportError(ret);
      // Nothing is in flight for this name: go on with the next one.
      StartNextFileUpdate();
    }
  }
}

// Returns once the file list has been parsed or its request settled
// otherwise (SettleFileList), or the module stops. A reply that never comes
// is given up after m_stallSeconds like a stalled file: the names reported
// then go through the queue without a check.
void CheckFile::WaitForFileList() {
  while (fileListEvent_.WaitForSingleObject(1000) != 0) {
    if (stopFlag_) return;
    if (NowSeconds() - lastActivity_ < m_stallSeconds) continue;
    HalyardLog("file list request stalled, moving on");
    // Unless the list came in meanwhile (then the event is set).
    if (AbandonOutstanding(TASK_FILE_LIST) > 0) {
      Guard guard(&listLock_);
      SettleFileList(false);
    }
  }
}

// Takes the front name unless a file is still under work. A file that has
// shown no reply activity for m_stallSeconds is given up first, so a
// connection that stays open but silent cannot hold up the queue for ever.
bool CheckFile::TakeNextName(std::string* name, bool* busy) {
  if (StallExpired()) GiveUpStalledFile();
  Guard guard(&queueLock_);
  *busy = busy_;
  if (busy_ || checkQueue_.empty()) return false;
  *name = checkQueue_.front();
  checkQueue_.pop_front();
  busy_ = true;
  *busy = true;
  lastActivity_ = NowSeconds();
  return true;
}

bool CheckFile::StallExpired() {
  Guard guard(&queueLock_);
  return busy_ && NowSeconds() - lastActivity_ >= m_stallSeconds;
}

void CheckFile::GiveUpStalledFile() {
  HalyardLog("file check stalled, moving on");
  AbandonOutstanding(TASK_FILE_CHECK);
  Guard guard(&queueLock_);
  busy_ = false;
}

// Settles every request still outstanding for the file list (`kind`
// TASK_FILE_LIST) or for files (any other kind; only the file under work
// can have any) and cancels their tasks, so nothing the server sends or
// closes later reaches the flow. Answers how many there were. Not on the
// handler thread, and without the list lock held: the cancel waits for the
// engine's task-table lock, which the handler holds while it waits for the
// list lock in a callback.
int CheckFile::AbandonOutstanding(TaskType kind) {
  std::vector<std::string> keys;
  {
    Guard guard(&listLock_);
    for (DownInfo* d : downList_) {
      if (d->finished || (d->taskType == TASK_FILE_LIST) != (kind == TASK_FILE_LIST)) continue;
      AbandonDownload(d);
      keys.push_back(d->path);
    }
  }
  for (const std::string& key : keys) {
    if (dispatcher_ != nullptr) dispatcher_->CancelTask(this, key.c_str());
  }
  Guard guard(&listLock_);
  ForgetSettledRequests();
  return static_cast<int>(keys.size());
}

// Frees the requests whose reply is over or given up; their tasks have
// ended in the engine, which calls no more for them. Under the list lock.
void CheckFile::ForgetSettledRequests() {
  size_t kept = 0;
  for (DownInfo* d : downList_) {
    if (d->finished) {
      delete d;
    } else {
      downList_[kept++] = d;
    }
  }
  downList_.resize(kept);
}

void CheckFile::NoteActivity() { lastActivity_ = NowSeconds(); }

int CheckFile::PostMsgToThread(const char* name) {
  bool wasEmpty;
  {
    Guard guard(&queueLock_);
    wasEmpty = checkQueue_.empty();
    if (!checkQueue_.push_back(name)) return NET_ERR_NO_MEMORY;
  }
  if (wasEmpty) checkQueueEvent_.SetEvent();
  return 0;
}

void CheckFile::StartNextFileUpdate() {
  Guard guard(&queueLock_);
  busy_ = false;
  if (!checkQueue_.empty()) checkQueueEvent_.SetEvent();
}

// The file is a candidate when the file list names it.
bool CheckFile::CheckFileIsNeedUpdate(const std::string& name) {
  Guard guard(&listLock_);
  for (const FileInfoDesc* e : fileList_.entries) {
    if (e->name == name) return true;
  }
  return false;
}

int CheckFile::HandleFileUpdateInfo(const std::string& name) {
  if (!CheckFileIsNeedUpdate(name)) {
    StartNextFileUpdate();
    return 0;
  }
  FileInfoDesc* file = nullptr;
  int ret = store_->GetFileInfo(name.c_str(), &file);
  if (ret != 0) return ret;
  ret = RequestFileUpdateConfig(file);
  delete file;
  return ret;
}
