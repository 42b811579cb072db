#ifndef PLATFORM_MEDIA_TESTING_PNG_H
#define PLATFORM_MEDIA_TESTING_PNG_H

// A minimal PNG writer (8-bit RGB, stored deflate blocks: no compression
// library needed).

#include <stdint.h>

#include <string>
#include <vector>

namespace media_testing {

// rgb holds width * height * 3 bytes, row by row. false on I/O error.
bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace media_testing

#endif
