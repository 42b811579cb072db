# The publisher keys built into libhalyard. HALYARD_PUBLISHER_KEYS holds one
# or more Ed25519 public keys, 64 hexadecimal digits each, separated by ";"
# or ","; empty builds the module that takes offers without a signature.
# halyard_publisher_keys(OUT) writes the key table into the source file OUT
# and sets HALYARD_KEYED in the caller (ON when at least one key is given).

set(HALYARD_PUBLISHER_KEYS "" CACHE STRING
  "Ed25519 public keys (64 hex digits each, separated by ; or ,) libhalyard accepts offers from; empty: offers are not signature-checked")

function(halyard_publisher_keys out)
  string(REPLACE "," ";" keys "${HALYARD_PUBLISHER_KEYS}")
  set(rows "")
  set(count 0)
  foreach(key IN LISTS keys)
    string(STRIP "${key}" key)
    if(key STREQUAL "")
      continue()
    endif()
    if(NOT key MATCHES "^[0-9A-Fa-f]+$")
      message(FATAL_ERROR "HALYARD_PUBLISHER_KEYS: \"${key}\" is not hexadecimal; each key is 64 hex digits (halyard-publish.py keygen prints one)")
    endif()
    string(LENGTH "${key}" n)
    if(NOT n EQUAL 64)
      message(FATAL_ERROR "HALYARD_PUBLISHER_KEYS: \"${key}\" has ${n} hex digits; each key is 64 (halyard-publish.py keygen prints one)")
    endif()
    string(TOLOWER "${key}" key)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${key}")
    string(APPEND rows "    {${bytes}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    set(rows "    {0},\n")
    set(HALYARD_KEYED OFF PARENT_SCOPE)
  else()
    set(HALYARD_KEYED ON PARENT_SCOPE)
  endif()
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Written by cmake/PublisherKeys.cmake from HALYARD_PUBLISHER_KEYS.
#include \"PublisherKeys.h\"

const unsigned char g_PublisherKeys[][32] = {
${rows}};
const int g_PublisherKeyCount = ${count};
" @ONLY)
endfunction()
