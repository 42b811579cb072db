#ifndef HALYARD_NET_DNSMANAGER_H
#define HALYARD_NET_DNSMANAGER_H

#include <netdb.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "net/CriticalSectionLock.h"
#include "net/Globals.h"

// One cached answer; owned by the cache, removed when it has expired or its
// address failed to connect.
struct ARPList {
  std::string name;
  char address[g_MaxAddressSize];  // dotted IPv4 text
  int64_t resolvedMs;              // monotonic time of the lookup
};

// Turns host names into dotted IPv4 text and remembers each answer for
// g_NameLifetimeSeconds (5 minutes; no negative caching), so one wrong or
// stale answer cannot pin a host for the life of the process. Safe to call
// from any thread: the cache and the resolver call are guarded by one lock.
class DNSManager {
 public:
  // Fills `address` (20 bytes). 0, 2 (null argument), 3, 25 (does not
  // resolve) or 4108 (not IPv4).
  static int SearchIPFromDNS(const char* name, char* address);

  // 0 or 27 (not cached, or its answer has expired and is dropped).
  static int SearchIPFromARPList(const char* name, char* address);
  static int SearchIPFromNetDNS(const char* name, char* address);   // 0, 25, 4108
  static int InsertNewARPTable(const char* name, const char* address);  // 0 or 3

  // Resolver seam: gethostbyname by default. Tests count or fake queries.
  typedef struct hostent* (*ResolveFunction)(const char* name);
  static void SetResolver(ResolveFunction resolver);
  // Forgets every cached answer (tests and module shutdown).
  static void ClearCache();
  // Forgets every answer that gave `address`: a connection to it failed, so
  // the names are looked up again at their next use.
  static void ForgetAddress(const char* address);
  // Lifetime of an answer; g_NameLifetimeSeconds by default, tests shorten it.
  static void SetLifetimeSeconds(int seconds);

 private:
  static std::vector<ARPList*> m_arplist;
  static CriticalSectionLock m_csLock;
  static ResolveFunction m_resolver;
  static int m_lifetimeSeconds;
};

#endif
