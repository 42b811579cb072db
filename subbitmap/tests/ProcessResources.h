#ifndef SUBBITMAP_TESTS_PROCESSRESOURCES_H
#define SUBBITMAP_TESTS_PROCESSRESOURCES_H

// What the copy may leave behind in this process: open descriptors and
// mappings of the shared buffer file.

#include <dirent.h>

#include <fstream>
#include <string>

inline int CountOpenFds() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += (e->d_name[0] != '.');
  closedir(d);
  return n;
}

inline int CountBufferMappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(maps, line)) n += line.find("IdxSubBitmapBuffer") != std::string::npos;
  return n;
}

#endif
