# The third-party libraries libhalyard uses, as the targets halyard::cjson
# and halyard::minizip (zlib's minizip with zlib).
#
# Dynamic builds link Debian's shared libraries (found with pkg-config).
# Self-contained builds (KORVO_SELF_CONTAINED) link them statically:
#   minizip  Debian's own libminizip.a (libminizip-dev), plus libz.so.1;
#   cJSON    Debian ships no static cJSON, so Debian's source package
#            (with Debian's patches applied) is fetched with `apt-get source`
#            at the first configure into build/debian-src/, checked against
#            the digests below, unpacked into this build tree and compiled
#            here with the build's own compiler. Never committed.
# A new Debian revision of cjson means new digests here (the configure step
# names the files whose digest no longer matches).

find_package(PkgConfig REQUIRED)
pkg_check_modules(HALYARD_MINIZIP REQUIRED IMPORTED_TARGET GLOBAL minizip)
korvo_prefer_archive(PkgConfig::HALYARD_MINIZIP LINK z)
add_library(halyard::minizip ALIAS PkgConfig::HALYARD_MINIZIP)

if(NOT KORVO_SELF_CONTAINED)
  pkg_check_modules(HALYARD_CJSON REQUIRED IMPORTED_TARGET GLOBAL libcjson)
  add_library(halyard::cjson ALIAS PkgConfig::HALYARD_CJSON)
  return()
endif()

set(KORVO_CJSON_VERSION 1.7.15-1+deb12u4)
set(KORVO_CJSON_FILES
  "cjson_1.7.15-1+deb12u4.dsc=764c2de141d680f4fb4cada30c526dacaa30ead061b9b9c34f2b81e2df0f8439"
  "cjson_1.7.15.orig.tar.gz=5308fd4bd90cef7aa060558514de6a1a4a0819974a26e6ed13973c5f624c24b2"
  "cjson_1.7.15-1+deb12u4.debian.tar.xz=afd19a970966cf534ff1e9ec077d710a5e7e78eb4ec9b499c8bdc32e55da12cb")
set(KORVO_DEBIAN_SOURCE_CACHE ${CMAKE_SOURCE_DIR}/build/debian-src CACHE PATH
  "Where Debian source packages fetched by the build are kept")

# True in `out` when every file is in `dir` with its digest; the names of the
# others in `bad`.
function(_korvo_cjson_check dir out bad)
  set(ok ON)
  set(wrong "")
  foreach(entry ${KORVO_CJSON_FILES})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 want)
    set(have "")
    if(EXISTS ${dir}/${name})
      file(SHA256 ${dir}/${name} have)
    endif()
    if(NOT have STREQUAL want)
      set(ok OFF)
      list(APPEND wrong ${name})
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
  set(${bad} "${wrong}" PARENT_SCOPE)
endfunction()

set(_cache ${KORVO_DEBIAN_SOURCE_CACHE}/cjson_${KORVO_CJSON_VERSION})
_korvo_cjson_check(${_cache} _have _bad)
if(NOT _have)
  set(_tmp ${KORVO_DEBIAN_SOURCE_CACHE}/.fetch-cjson)
  file(REMOVE_RECURSE ${_tmp})
  file(MAKE_DIRECTORY ${_tmp})
  message(STATUS "cJSON: fetching Debian source package cjson=${KORVO_CJSON_VERSION} (apt-get source)")
  execute_process(COMMAND apt-get source --download-only -qq cjson=${KORVO_CJSON_VERSION}
    WORKING_DIRECTORY ${_tmp} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    file(REMOVE_RECURSE ${_tmp})
    message(FATAL_ERROR "cJSON: apt-get source cjson=${KORVO_CJSON_VERSION} failed (no deb-src entries or no access to the Debian archive; scripts/install-deps enables deb-src; -DKORVO_SELF_CONTAINED=OFF links Debian's shared cJSON instead)")
  endif()
  _korvo_cjson_check(${_tmp} _have _bad)
  if(NOT _have)
    file(REMOVE_RECURSE ${_tmp})
    message(FATAL_ERROR "cJSON: digest mismatch for ${_bad} from Debian's cjson=${KORVO_CJSON_VERSION}; expected the digests in cmake/ThirdParty.cmake")
  endif()
  file(REMOVE_RECURSE ${_cache})
  file(RENAME ${_tmp} ${_cache})
endif()

# Unpacked (Debian's patches applied) once per build tree.
set(_src ${CMAKE_BINARY_DIR}/_deps/cjson-${KORVO_CJSON_VERSION})
if(NOT EXISTS ${_src}/cJSON.c)
  file(REMOVE_RECURSE ${_src})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/_deps)
  execute_process(COMMAND dpkg-source --no-check --no-copy -x ${_cache}/cjson_${KORVO_CJSON_VERSION}.dsc ${_src}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT EXISTS ${_src}/cJSON.c)
    string(REGEX REPLACE "\n.*" "" _err "${_err}")
    message(FATAL_ERROR "cJSON: dpkg-source could not unpack ${_cache}: ${_err}")
  endif()
endif()

# Headers under their installed name (<cjson/cJSON.h>), from the same source.
set(_inc ${CMAKE_BINARY_DIR}/_deps/cjson-include)
file(COPY ${_src}/cJSON.h DESTINATION ${_inc}/cjson)

add_library(halyard_cjson_static STATIC ${_src}/cJSON.c)
# Third-party code: none of our warning flags, hidden symbols.
set_target_properties(halyard_cjson_static PROPERTIES COMPILE_OPTIONS ""
  POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
target_include_directories(halyard_cjson_static SYSTEM PUBLIC ${_inc})
target_link_libraries(halyard_cjson_static PRIVATE m)
add_library(halyard::cjson ALIAS halyard_cjson_static)
