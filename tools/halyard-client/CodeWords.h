#ifndef HALYARD_CLIENT_CODEWORDS_H
#define HALYARD_CLIENT_CODEWORDS_H

#include <string>

// What one of libhalyard's result codes means, in a vendor's words:
// "33 (the downloaded file's MD5 differs from the one the server announced)".
// HTTP statuses (100-599) the module passes on are worded as such; a code
// the table does not know is named as unknown.
std::string CodeInWords(int code);

#endif
