# Self-contained deliverables: what a handset loads must need only libraries
# the handset has (its platform libraries, the C and math libraries, libdl,
# zlib). With KORVO_SELF_CONTAINED (the armhf preset) every deliverable
# carries its own copy of the C++ runtime and libgcc, and third-party
# libraries come from static archives; no symbol of any archive is exported.
# Without it (host presets) everything links dynamically, as fast to relink
# as before. docs/ARCHITECTURE.md says which preset does what.
#
#   korvo_self_contained(target ...)
#     Marks deliverables: links libstdc++ and libgcc statically and keeps
#     every symbol that comes from an archive (C++ runtime, unwinder, cJSON,
#     minizip, any archive linked later) out of the dynamic symbol table.
#     The deliverable's own exports must therefore be defined in its own
#     object files, not in a static library it links. Each also gets
#     SelfContainedEhGlobals.cpp, which keeps the runtime's one use of the
#     glibc loader's __tls_get_addr (and so a NEEDED ld-linux) out.
#
#   korvo_prefer_archive(<imported target> [LINK lib ...])
#     Points an imported library (IMPORTED_LOCATION, or the full paths in
#     INTERFACE_LINK_LIBRARIES of a pkg-config target) from lib<name>.so to
#     the lib<name>.a beside it; LINK adds what the archive itself needs
#     (a shared library brings its own NEEDED entries, an archive does not).
#     Does nothing without KORVO_SELF_CONTAINED. A missing archive stops the
#     configure step with one line naming it.

option(KORVO_SELF_CONTAINED
  "Link the C++ runtime, libgcc and third-party libraries statically into each deliverable" OFF)

# The C library as shared libraries see it in self-contained builds: glibc's
# libc.so link script without its AS_NEEDED dynamic loader. Symbols that only
# the loader defines (the stack protector's __stack_chk_guard, which Debian's
# hardened archives use) then stay undefined in the library and are bound at
# load time by the loader that is always there, instead of naming
# ld-linux-*.so.3 in NEEDED (a handset's libc provides them). Programs still
# see the whole script, so a program needing the loader fails to link.
set(KORVO_SELF_CONTAINED_LIBC_DIR "")
if(KORVO_SELF_CONTAINED)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libc.so
    OUTPUT_VARIABLE _korvo_libc_so OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(READ ${_korvo_libc_so} _korvo_libc_script LIMIT 4096)
  if(_korvo_libc_script MATCHES "GROUP")
    string(REGEX REPLACE "AS_NEEDED *\\([^)]*\\)" "" _korvo_libc_script "${_korvo_libc_script}")
    set(KORVO_SELF_CONTAINED_LIBC_DIR ${CMAKE_BINARY_DIR}/_selfcontained)
    file(WRITE ${KORVO_SELF_CONTAINED_LIBC_DIR}/libc.so "${_korvo_libc_script}")
  endif()
endif()

function(korvo_self_contained)
  if(NOT KORVO_SELF_CONTAINED)
    return()
  endif()
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL)
    set(eh_globals ${CMAKE_SOURCE_DIR}/cmake/SelfContainedEhGlobals.cpp)
    target_sources(${target} PRIVATE ${eh_globals})
    # No unwind tables: nothing here may pull the runtime's personality
    # routine into a library that does not use it otherwise.
    set_source_files_properties(${eh_globals} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS "-fno-exceptions;-fno-asynchronous-unwind-tables")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND KORVO_SELF_CONTAINED_LIBC_DIR)
      target_link_options(${target} PRIVATE -L${KORVO_SELF_CONTAINED_LIBC_DIR})
    endif()
  endforeach()
endfunction()

function(_korvo_archive_of library out)
  set(${out} "" PARENT_SCOPE)
  if(library MATCHES "^(.*/lib[^/]+)\\.so(\\.[0-9.]+)?$")
    set(${out} "${CMAKE_MATCH_1}.a" PARENT_SCOPE)
  endif()
endfunction()

function(korvo_prefer_archive target)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  if(NOT KORVO_SELF_CONTAINED)
    return()
  endif()
  get_target_property(location ${target} IMPORTED_LOCATION)
  if(location)
    _korvo_archive_of("${location}" archive)
    if(NOT archive OR NOT EXISTS "${archive}")
      message(FATAL_ERROR "${target}: no static archive beside ${location} (expected ${archive}); install the -dev package that ships it")
    endif()
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${archive}")
    if(A_LINK)
      set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${A_LINK})
    endif()
    return()
  endif()
  get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  set(swapped "")
  set(found OFF)
  foreach(lib ${libs})
    _korvo_archive_of("${lib}" archive)
    if(archive)
      if(NOT EXISTS "${archive}")
        message(FATAL_ERROR "${target}: no static archive beside ${lib} (expected ${archive}); install the -dev package that ships it")
      endif()
      set(lib "${archive}")
      set(found ON)
    endif()
    list(APPEND swapped "${lib}")
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${target}: links no shared library to swap for its archive")
  endif()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${swapped};${A_LINK}")
endfunction()
