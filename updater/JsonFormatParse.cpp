#include "JsonFormatParse.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "UpdaterCodes.h"

const char g_jsonTag[] = "RBOutputJson";

namespace {

// The server sends numbers as JSON strings; out-of-range text saturates
// instead of overflowing.
int32_t TextToInt(const char* text) {
  long v = strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(v);
}

bool KeyMatches(const char* name, const char* key) {
  return name != nullptr && strncmp(name, key, strlen(key)) == 0;
}

// cJSON wants a terminated string; the reply body need not be one.
cJSON* ParseBounded(const char* text, int length) {
  if (text == nullptr || length <= 0) return nullptr;
  std::string copy(text, strnlen(text, static_cast<size_t>(length)));
  return cJSON_Parse(copy.c_str());
}

template <typename Desc>
int ParseAndWalk(Desc* desc, const char* text, int length) {
  if (desc == nullptr) return NET_ERR_ARGUMENT;
  cJSON* root = ParseBounded(text, length);
  if (root == nullptr) return kUpdNotJson;
  int ret = JsonFormatParse::ParseJsonString(desc, root);
  cJSON_Delete(root);
  return ret;
}

}  // namespace

int JsonFormatParse::ParseJsonInfo(FileSearchSrvDesc* desc, const char* text, int length) {
  return ParseAndWalk(desc, text, length);
}

int JsonFormatParse::ParseJsonInfo(UpdateFileInfo* info, const char* text, int length) {
  return ParseAndWalk(info, text, length);
}

// File-list walk: an object descends into its first member and the walk
// never comes back up; string members are read and the walk moves to the
// next sibling; an array is read as the file entries and ends the walk. Any
// other type stops the walk, with 24 only when it is the first item reached.
int JsonFormatParse::ParseJsonString(FileSearchSrvDesc* desc, const cJSON* item) {
  bool first = true;
  while (item != nullptr) {
    if (cJSON_IsObject(item)) {
      item = item->child;
    } else if (cJSON_IsArray(item)) {
      ParseJsonArray(desc, item->child);
      return 0;
    } else if (cJSON_IsString(item)) {
      GetJsonStringValue(desc, item->string, item->valuestring);
      item = item->next;
    } else {
      return first ? kUpdJsonWalk : 0;
    }
    first = false;
  }
  return 0;
}

// Each element is one entry. A member that is not a string ends the whole
// array walk; the entry being read then is dropped along with the rest.
int JsonFormatParse::ParseJsonArray(FileSearchSrvDesc* desc, const cJSON* element) {
  for (; element != nullptr; element = element->next) {
    FileInfoDesc* entry = new FileInfoDesc;
    for (const cJSON* m = element->child; m != nullptr; m = m->next) {
      if (!cJSON_IsString(m)) {
        delete entry;
        return kUpdJsonWalk;
      }
      GetJsonStringValue(desc, entry, m->string, m->valuestring);
    }
    desc->entries.push_back(entry);
  }
  return 0;
}

// File-check walk: like the list walk, but a number member is read and ends
// the walk of its object.
int JsonFormatParse::ParseJsonString(UpdateFileInfo* info, const cJSON* item) {
  bool first = true;
  while (item != nullptr) {
    if (cJSON_IsObject(item)) {
      item = item->child;
    } else if (cJSON_IsString(item)) {
      GetJsonStringValue(info, item->string, item->valuestring);
      item = item->next;
    } else if (cJSON_IsNumber(item)) {
      GetJsonIntValue(info, item->string, item->valueint);
      return 0;
    } else {
      return first ? kUpdJsonWalk : 0;
    }
    first = false;
  }
  return 0;
}

int JsonFormatParse::GetJsonStringValue(FileSearchSrvDesc* desc, const char* key,
                                        const char* value) {
  if (KeyMatches(key, "app_version")) {
    desc->appVersion = value;
  } else if (KeyMatches(key, "file_number")) {
    desc->fileNumber = static_cast<int32_t>(htonl(static_cast<uint32_t>(TextToInt(value))));
  } else if (KeyMatches(key, "file_url")) {
    desc->fileUrl = value;
  }
  return 0;
}

int JsonFormatParse::GetJsonStringValue(FileSearchSrvDesc*, FileInfoDesc* entry, const char* key,
                                        const char* value) {
  if (KeyMatches(key, "file_name")) {
    entry->name = value;
  } else if (KeyMatches(key, "file_size")) {
    entry->size = htonl(static_cast<uint32_t>(TextToInt(value)));
  }
  return 0;
}

int JsonFormatParse::GetJsonStringValue(UpdateFileInfo* info, const char* key, const char* value) {
  if (KeyMatches(key, "c_so_name")) {
    info->soName = value;
  } else if (KeyMatches(key, "c_so_update_ver")) {
    info->soUpdateVer = value;
  } else if (KeyMatches(key, "c_so_url")) {
    info->soUrl = value;
  } else if (KeyMatches(key, "msg")) {
    info->msg = value;
  } else if (KeyMatches(key, "c_so_md5")) {
    // A short digest is copied as far as it goes; the comparison later
    // fails on the missing characters.
    memset(info->soMd5, 0, sizeof(info->soMd5));
    memcpy(info->soMd5, value, strnlen(value, sizeof(info->soMd5)));
  } else if (key != nullptr && strcmp(key, "c_so_sig") == 0) {
    // Matched whole: a signature is never taken from a look-alike member.
    info->soSig = value;
    info->hasSig = true;
  }
  return 0;
}

int JsonFormatParse::GetJsonIntValue(UpdateFileInfo* info, const char* key, int value) {
  if (KeyMatches(key, "ret")) info->ret = value;
  return 0;
}
