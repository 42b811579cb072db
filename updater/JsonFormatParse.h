#ifndef HALYARD_JSONFORMATPARSE_H
#define HALYARD_JSONFORMATPARSE_H

// Turns the update server's two JSON replies into plain structures. The text
// is parsed with cJSON and the tree is walked by hand; only the members the
// update flow needs are read, and the walk stops where the reply format says
// (see the .cpp). Every parsed tree is freed before returning.

#include "FileDesc.h"

struct cJSON;

// The word that precedes the JSON object of a file-check reply.
extern const char g_jsonTag[];

class JsonFormatParse {
 public:
  // Parses `text` (at most `length` bytes; parsing stops at the end of the
  // first JSON value, trailing text is ignored). Returns 0, 23 when the text
  // is not JSON, or 24 when the first item is of a type the walk does not
  // handle. Members that are missing leave their fields untouched.
  static int ParseJsonInfo(FileSearchSrvDesc* desc, const char* text, int length);
  static int ParseJsonInfo(UpdateFileInfo* info, const char* text, int length);

  // Walkers over an already parsed tree, starting at `item`.
  static int ParseJsonString(FileSearchSrvDesc* desc, const cJSON* item);
  static int ParseJsonString(UpdateFileInfo* info, const cJSON* item);
  static int ParseJsonArray(FileSearchSrvDesc* desc, const cJSON* element);

  // Member handlers; keys match when the member name starts with them.
  static int GetJsonStringValue(FileSearchSrvDesc* desc, const char* key, const char* value);
  static int GetJsonStringValue(FileSearchSrvDesc* desc, FileInfoDesc* entry, const char* key,
                                const char* value);
  static int GetJsonStringValue(UpdateFileInfo* info, const char* key, const char* value);
  static int GetJsonIntValue(UpdateFileInfo* info, const char* key, int value);
};

#endif
