#ifndef HALYARD_LOADCONFIG_H
#define HALYARD_LOADCONFIG_H

// The local store: one record per file the application reported, kept in
// "fileDesc.dat" in the working directory, plus the working files around
// it (the "_new" download, the "_delete" copy a swap displaces). Every
// operation takes the store lock for its whole run; the lock is recursive
// because operations that hold it write the store through UpdateConfigFile.

#include <stdint.h>

#include <string>
#include <vector>

#include "FileDesc.h"
#include "LocalConfigDesc.h"
#include "net/CriticalSectionLock.h"

struct LocalInfo;


class LoadConfig {
 public:
  static LoadConfig* CreateInstance();
  static void ReleaseInstance();
  static LoadConfig* GetInstance() { return m_loadConfig; }

  // Reads the store of `workDir` (which ends in "/"), bound to the
  // application build in `info` (may be null). A missing, damaged or
  // foreign store is not an error: it is ignored and rewritten on the first
  // write. A damaged one (cut short, a bad tag, running past its length) is
  // first renamed to "fileDesc.dat.damaged", replacing an older such copy.
  // Fails only with 2 (no workDir). A swap that a crash cut short is completed or undone
  // (LoadConfigSwap.cpp).
  int InitLoadConfig(const char* workDir, const LocalInfo* info);
  int UnInitLoadConfig();

  // The application runs `version` of `name`. Sets *checkWanted when the
  // server should be asked about the file. 28 for a name the loaded store
  // does not know, 37 (and the recorded version becomes a bad one) when the
  // version differs from the recorded one, 2 for an empty or over-long text.
  int SetCurrentAPKFileVersion(const char* name, const char* version, bool* checkWanted);

  // Which file to load: writes nothing (the application's own file) or the
  // full path into `out` (256 bytes). Swaps a verified download in first,
  // after checking the "_new" file against the size and digest recorded
  // for it; one that differs (changed on disk) is removed, and the record
  // falls back to the application's own file with its version unknown, so
  // no version becomes a bad one.
  // 34 store not loaded, 28 unknown name, 38 file missing, 31 swap failed.
  int CheckFileIsUpdate(const char* name, char* out);

  // *out is a new description the caller owns.
  int GetFileInfo(const char* name, FileInfoDesc** out);
  int GetFileErrorVersion(const char* name, std::vector<std::string>* out);
  // Records a verified download as pending; the caller writes the store.
  // `sequence` is that of its signed offer (0 unsigned); the record keeps
  // the highest one it was given, whatever becomes of the download.
  int SetFileInfo(const char* name, uint32_t size, const char* digest, const char* version,
                  uint64_t sequence = 0);
  // Sequence of the last signed offer recorded for `name` (0 none). 28.
  int GetFileSequence(const char* name, uint64_t* out);
  int SearchFileObj(const char* name, LocalInfoRecord** out);

  // Creates `path` + "_new" (mode 0755, truncated). A record whose verified
  // download lived there is no longer pending; that is written to the store
  // first (20 when it cannot be). 30 no "/" in path, 20.
  int CreateFile(const char* path, int* fd);
  // Writes the whole piece at `offset`. 17 seek failed, 16 write failed.
  int WriteFile(int fd, int64_t offset, const char* data, int length);
  int CloseFile(int fd);

  // Writes the whole store through a temporary file renamed over the old
  // one, each flushed to the disk, so a crash or power loss leaves either
  // the previous store or the new one. 3; 16 the image is too large or
  // cannot be written or flushed; 20 the file cannot be created or renamed.
  // On failure the store in memory is ahead of the one on disk.
  int UpdateConfigFile();

  // For tests and diagnostics.
  bool IsLoaded();

 private:
  LoadConfig() = default;
  ~LoadConfig() = default;

  int LoadLocalFileConfigInfo();
  int CheckVersion(const char* name, const char* version, bool* checkWanted);
  int InitFileDescInfo(const char* name, const char* version, bool* checkWanted);
  int WriteStoreFile(const std::string& image);
  // The swap and what a crash may leave of it (LoadConfigSwap.cpp).
  int RenameUpdateFile(const LocalInfoRecord* record, std::string* out);
  // The "_new" file of a pending record has the recorded size and digest.
  bool PendingFileMatches(const LocalInfoRecord* record);
  // Removes working files no record vouches for: "_new" files of records
  // not pending, "_unzip" files.
  void RemoveStrayDownloads();
  void DeleteOldFile();
  void RecoverInterruptedSwaps();
  // Flushes the entries of `dir` (renames, creations) to the disk. 0 or -1.
  static int SyncDirectory(const char* dir);
  std::string PathOf(const std::string& name) const;

  static LoadConfig* m_loadConfig;

  std::string storePath_;  // workDir + "fileDesc.dat"
  CriticalSectionLock lock_;
  LocalConfigDesc desc_;
};

#endif
