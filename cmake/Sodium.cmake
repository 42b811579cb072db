# libsodium, for the signed-update checks of libhalyard: one place finds it
# and makes the imported target Sodium::sodium. The library file is a cache
# variable, so a build that must not depend on libsodium.so at run time (the
# handset's self-contained artifacts) can point it at libsodium.a:
#   -DHALYARD_SODIUM_LIBRARY=/usr/lib/arm-linux-gnueabihf/libsodium.a
# Debian: libsodium-dev (host), libsodium-dev:armhf (handset).

if(TARGET Sodium::sodium)
  return()
endif()

find_path(HALYARD_SODIUM_INCLUDE_DIR sodium.h
  DOC "Directory holding sodium.h")
find_library(HALYARD_SODIUM_LIBRARY NAMES sodium
  DOC "libsodium to link libhalyard with (libsodium.so or libsodium.a)")
if(NOT HALYARD_SODIUM_INCLUDE_DIR OR NOT HALYARD_SODIUM_LIBRARY)
  message(FATAL_ERROR "HALYARD_PUBLISHER_KEYS needs libsodium: install libsodium-dev "
                      "(libsodium-dev:armhf for the handset build) or set HALYARD_SODIUM_LIBRARY")
endif()

add_library(Sodium::sodium UNKNOWN IMPORTED GLOBAL)
set_target_properties(Sodium::sodium PROPERTIES
  IMPORTED_LOCATION "${HALYARD_SODIUM_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${HALYARD_SODIUM_INCLUDE_DIR}")
if(HALYARD_SODIUM_LIBRARY MATCHES "\\.a$")
  # The static library's own needs.
  find_package(Threads REQUIRED)
  set_property(TARGET Sodium::sodium APPEND PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
endif()

# Self-contained builds (the handset's) take libsodium.a beside the shared
# library found above.
if(COMMAND korvo_prefer_archive AND KORVO_SELF_CONTAINED AND NOT HALYARD_SODIUM_LIBRARY MATCHES "\\.a$")
  find_package(Threads REQUIRED)
  korvo_prefer_archive(Sodium::sodium LINK Threads::Threads)
endif()
