#ifndef HALYARD_REPORTINFO_H
#define HALYARD_REPORTINFO_H

#include <stdint.h>

#include <string>

#include "net/CriticalSectionLock.h"
#include "net/NetworkListener.h"

// Sends one small binary packet with a result code to the statistics
// endpoint (TCP port 1863) whenever a step of the update cycle fails. The
// endpoint's answer is ignored. Reports from several threads are
// serialised while the packet is built.
//
// The endpoint's host is not fixed: the update flow names it with
// SetReportServer (the update server's host); until then ReportError
// returns 2 and sends nothing.
class ReportInfo : public NetworkListener {
 public:
  // Creates the singleton on first use; null without memory.
  static ReportInfo* CreateInstance();
  // The singleton, or null. Never creates it.
  static ReportInfo* GetInstance();
  static void ReleaseInstance();

  // Host name (or dotted address) of the statistics endpoint; null clears.
  void SetReportServer(const char* host);
  // The application's version name carried as item 3102 and enabling item
  // 3103; null (the default) means the module has no description yet and
  // only item 3101 is sent.
  void SetAppVersionName(const char* name);

  // Builds and sends one report. 0, 2 (no endpoint host), 3 (no memory or
  // no network engine), 4097 (dropped: 64 reports still hold their
  // connection), or a name-resolution or socket code.
  int ReportError(int code);
  // Writes the packet for `code` into `buffer` (4096 bytes) and its length
  // into `*length`. Returns 0.
  int FillReportData(char* buffer, int code, int* length);

  int RealData(PackageType type, const char* key, int keyLength, int status,
               const char* data, int length) override;
  int SetFileSize(const char* key, int size) override;
  int RedirectRequest(const char* key, unsigned keyLength, PackageType type,
                      const char* location, unsigned port) override;

 private:
  ReportInfo();
  ~ReportInfo() override;

  // Packet header image, network byte order.
  uint32_t m_totalLength;
  uint32_t m_magic;
  uint16_t m_version;
  uint16_t m_field10;
  uint16_t m_field12;
  uint16_t m_itemSize;
  uint32_t m_command;
  uint16_t m_itemCount;

  CriticalSectionLock m_csReportLock;  // guards the image and the settings
  std::string m_serverHost;
  std::string m_appVersionName;
  bool m_hasAppVersionName;

  static ReportInfo* m_report;
};

#endif
