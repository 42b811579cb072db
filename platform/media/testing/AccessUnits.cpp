// Cutting an H.264 Annex B stream into access units.

#include <media_testing/Clips.h>

#include <fstream>
#include <iterator>

namespace media_testing {

namespace {

struct Nal {
  size_t start;    // first byte of the start code
  size_t payload;  // first byte after it (the NAL header)
};

std::vector<Nal> FindNals(const std::vector<uint8_t>& s) {
  std::vector<Nal> nals;
  size_t i = 0;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      nals.push_back(Nal{start, i + 3});
      i += 3;
    } else {
      i++;
    }
  }
  return nals;
}

}  // namespace

std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& s) {
  std::vector<std::vector<uint8_t>> units;
  std::vector<Nal> nals = FindNals(s);
  size_t auStart = nals.empty() ? 0 : nals[0].start;
  bool hasPicture = false;
  for (const Nal& nal : nals) {
    if (nal.payload >= s.size()) break;
    int type = s[nal.payload] & 0x1f;
    bool vcl = type == 1 || type == 5;
    // A new unit begins with a delimiter, parameter set or SEI, or with the
    // first slice of a picture (first_mb_in_slice 0, i.e. its first bit set),
    // once the current unit holds a picture.
    bool begins = (type == 9 || type == 7 || type == 8 || type == 6 || (type >= 14 && type <= 18)) ||
                  (vcl && nal.payload + 1 < s.size() && (s[nal.payload + 1] & 0x80));
    if (begins && hasPicture) {
      units.emplace_back(s.begin() + (long)auStart, s.begin() + (long)nal.start);
      auStart = nal.start;
      hasPicture = false;
    }
    if (vcl) hasPicture = true;
  }
  if (!nals.empty() && auStart < s.size()) units.emplace_back(s.begin() + (long)auStart, s.end());
  return units;
}

std::vector<std::vector<uint8_t>> ReadAccessUnits(const std::string& clipPath) {
  std::ifstream in(clipPath, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SplitAccessUnits(bytes);
}

}  // namespace media_testing
