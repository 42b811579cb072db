# libhalyard.so: the update flow (entry points, update cycle, local store,
# reply parsing, unpacking) over the network engine halyard_net. Only the
# four JNI methods and the four plain functions are exported.

find_package(PkgConfig REQUIRED)
pkg_check_modules(HALYARD_CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(HALYARD_MINIZIP REQUIRED IMPORTED_TARGET minizip)

# Everything but the two faces, so tests can drive the pieces directly.
add_library(halyard_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CheckFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckFileDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckFileReplies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckFileRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonFormatParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimedEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnzipFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateModule.cpp)
set_target_properties(halyard_core PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(halyard_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(halyard_core PUBLIC halyard_net log PkgConfig::HALYARD_CJSON
  PkgConfig::HALYARD_MINIZIP)

add_library(halyard SHARED
  ${CMAKE_CURRENT_LIST_DIR}/ExportedApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateJNI.cpp)
set_target_properties(halyard PROPERTIES CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/halyard.map)
target_link_libraries(halyard PRIVATE halyard_core korvo_jni_headers)
target_link_options(halyard PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/halyard.map)

if(KORVO_CAN_RUN_JVM)
  # The application's Java class, for the JVM tests and the demo.
  add_jar(halyard_java SOURCES ${CMAKE_CURRENT_LIST_DIR}/java/com/nimbra/updata/jni/updateJNI.java
          OUTPUT_DIR ${CMAKE_BINARY_DIR}/java)
  add_dependencies(halyard_java halyard)
  add_jar(halyard_demo SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo/UpdaterDemoApp.java
          INCLUDE_JARS halyard_java OUTPUT_DIR ${CMAKE_BINARY_DIR}/java)
endif()

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/halyard_tests)
endif()
