/*
 * Resolves host names to dotted IPv4 text through a process-wide cache of heap-allocated entries,
 * all guarded by one recursive lock. SearchIPFromDNS tries the cache first, then the resolver
 * function, and stores each fresh answer with its monotonic time. A lookup that finds an entry
 * older than the lifetime deletes it, so the next call resolves again. ForgetAddress drops every
 * entry holding a given address. The resolver and lifetime are static settings, changed under the
 * same lock.
 */
#include "net/DNSManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <new>

#include "MonotonicClock.h"
#include "net/AutoLock.h"
#include "net/HalyardLog.h"
#include "net/NetErrors.h"

std::vector<ARPList*> DNSManager::m_arplist;
CriticalSectionLock DNSManager::m_csLock;
// Default resolver; SetResolver swaps it, and passing null restores this one.
DNSManager::ResolveFunction DNSManager::m_resolver = &gethostbyname;
int DNSManager::m_lifetimeSeconds = g_NameLifetimeSeconds;

namespace {

// The cache lives as long as the process; its entries go when the process
// ends. Defined after the members above, so it is destroyed before them.
struct CacheReleaser {
  ~CacheReleaser() { DNSManager::ClearCache(); }
} g_cacheReleaser;

}  // namespace

int DNSManager::SearchIPFromDNS(const char* name, char* address) {
  if (name == nullptr || address == nullptr) return NET_ERR_ARGUMENT;
  // One lock over lookup, query and insert: gethostbyname is not reentrant
  // and two threads asking for one name add it once.
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  // Each helper takes the lock again; the recursive mutex lets the same thread through.
  if (SearchIPFromARPList(name, address) == NET_OK) return NET_OK;
  int rc = SearchIPFromNetDNS(name, address);
  if (rc != NET_OK) return rc;
  // If insertion fails the caller gets 3, although `address` has already been filled.
  return InsertNewARPTable(name, address);
}

int DNSManager::SearchIPFromARPList(const char* name, char* address) {
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  size_t length = strlen(name);
  int64_t now = MonotonicMs();
  for (size_t i = 0; i < m_arplist.size(); i++) {
    ARPList* entry = m_arplist[i];
    // The length check comes first, so a cached name that merely starts with `name` does not
    // match.
    if (entry->name.size() != length || memcmp(entry->name.data(), name, length) != 0) continue;
    // Example: a lifetime of 300 gives 300000 ms, so an entry resolved at 1000 ms is expired from
    // 301000 ms on.
    if (now - entry->resolvedMs >= static_cast<int64_t>(m_lifetimeSeconds) * 1000) {
      HalyardLog("dns answer for %s expired", name);
      delete entry;
      // Returning right after the erase keeps the index from stepping over the element that moved
      // into slot i.
      m_arplist.erase(m_arplist.begin() + static_cast<long>(i));
      return NET_ERR_NOT_CACHED;
    }
    // Copies the whole fixed buffer, so `address` must hold g_MaxAddressSize bytes.
    memcpy(address, entry->address, g_MaxAddressSize);
    return NET_OK;
  }
  return NET_ERR_NOT_CACHED;
}

int DNSManager::SearchIPFromNetDNS(const char* name, char* address) {
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  struct hostent* host = m_resolver(name);
  if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
    HalyardLog("dns lookup of %s failed", name);
    return NET_ERR_NAME_UNKNOWN;
  }
  if (host->h_addrtype != AF_INET) {
    HalyardLog("dns lookup of %s gave a non-IPv4 address", name);
    return NET_ERR_NOT_IPV4;
  }
  char text[g_MaxAddressSize] = {0};
  // Only the first address in the list is used and cached.
  if (inet_ntop(AF_INET, host->h_addr_list[0], text, sizeof(text)) == nullptr) {
    return NET_ERR_NAME_UNKNOWN;
  }
  memcpy(address, text, g_MaxAddressSize);
  return NET_OK;
}

int DNSManager::InsertNewARPTable(const char* name, const char* address) {
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  ARPList* entry = new (std::nothrow) ARPList;
  if (entry == nullptr) return NET_ERR_NO_MEMORY;
  entry->name = name;
  memset(entry->address, 0, sizeof(entry->address));
  // The last byte stays zero, so the stored text always ends within the buffer.
  strncpy(entry->address, address, sizeof(entry->address) - 1);
  entry->resolvedMs = MonotonicMs();
  m_arplist.push_back(entry);
  return NET_OK;
}

void DNSManager::SetResolver(ResolveFunction resolver) {
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  m_resolver = resolver != nullptr ? resolver : &gethostbyname;
}

void DNSManager::ClearCache() {
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  for (ARPList* entry : m_arplist) delete entry;
  m_arplist.clear();
}

void DNSManager::ForgetAddress(const char* address) {
  if (address == nullptr) return;
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  size_t kept = 0;
  for (ARPList* entry : m_arplist) {
    if (strncmp(entry->address, address, sizeof(entry->address)) == 0) {
      HalyardLog("dns answer %s for %s forgotten after a failed connect", address,
                 entry->name.c_str());
      delete entry;
    } else {
      // Compacts in place: kept entries slide forward in their order, then the vector is cut to
      // their count.
      m_arplist[kept++] = entry;
    }
  }
  m_arplist.resize(kept);
}

void DNSManager::SetLifetimeSeconds(int seconds) {
  AutoLock<CriticalSectionLock> guard(&m_csLock);
  m_lifetimeSeconds = seconds;
}
