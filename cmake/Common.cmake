# Shared build helpers for every module: warnings, GoogleTest, test
# registration (with the emulator, a network namespace and a handset sandbox
# where asked), fuzz targets and benchmarks.

set(KORVO_EMULATOR "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(KORVO_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# GoogleTest is built from Debian's sources with the same compiler and flags
# as the code under test (cross compiler, sanitizers).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)

# Our own code (everything added after this line, not GoogleTest) builds
# without a warning in every preset; KORVO_WERROR=OFF only helps while
# bringing up a new compiler.
add_compile_options(-Wall -Wextra -Wshadow)
option(KORVO_WERROR "Treat compiler warnings as errors" ON)
if(KORVO_WERROR)
  add_compile_options(-Werror)
endif()

# JNI headers come from the host JDK; they are architecture neutral on Linux.
file(GLOB _korvo_jdks /usr/lib/jvm/java-17-openjdk-*/include/jni.h)
list(GET _korvo_jdks 0 _korvo_jni_h)
get_filename_component(KORVO_JNI_INCLUDE ${_korvo_jni_h} DIRECTORY)
add_library(korvo_jni_headers INTERFACE)
target_include_directories(korvo_jni_headers INTERFACE ${KORVO_JNI_INCLUDE} ${KORVO_JNI_INCLUDE}/linux)

set(KORVO_CAN_RUN_JVM OFF)
if(KORVO_JVM_TESTS AND NOT CMAKE_CROSSCOMPILING)
  if(NOT DEFINED ENV{JAVA_HOME})
    get_filename_component(_jh ${KORVO_JNI_INCLUDE} DIRECTORY)
    set(ENV{JAVA_HOME} ${_jh})
  endif()
  find_package(Java 17 COMPONENTS Development Runtime)
  if(Java_FOUND)
    include(UseJava)
    set(KORVO_CAN_RUN_JVM ON)
  endif()
endif()

set(KORVO_NETNS_RUN ${CMAKE_SOURCE_DIR}/scripts/netns-run)

# Libraries a test program may need to know about: where the built artifacts
# are and how to start another program of this build (through the emulator
# when cross compiling).
add_library(korvo_test_paths INTERFACE)
target_compile_definitions(korvo_test_paths INTERFACE
  KORVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  KORVO_LIB_DIR="${CMAKE_BINARY_DIR}/lib"
  KORVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KORVO_EMULATOR="${KORVO_EMULATOR}")

# Leaves a target without sanitizer instrumentation (interposers that run
# before the sanitizer runtime is ready).
function(korvo_no_sanitize target)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all)
endfunction()

# korvo_add_gtest(NAME SOURCES a.cpp ... LIBS x y [NETNS] [LABELS l...]
#                 [TIMEOUT s] [ENV K=V ...])
# A GoogleTest program registered with ctest. NETNS runs it in a network
# namespace of its own with the loopback up (fixed handset ports).
function(korvo_add_gtest name)
  cmake_parse_arguments(A "NETNS" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} korvo_test_paths GTest::gtest GTest::gmock GTest::gtest_main)
  set(cmd $<TARGET_FILE:${name}>)
  if(KORVO_EMULATOR)
    set(cmd ${KORVO_EMULATOR} ${cmd})
  endif()
  if(A_NETNS)
    set(cmd ${KORVO_NETNS_RUN} ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  if(NOT "threads" IN_LIST A_LABELS)
    set_property(GLOBAL APPEND PROPERTY KORVO_UNTHREADED_TESTS ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
  if(A_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
endfunction()

# korvo_add_fuzzer(NAME SOURCES a.cpp ... LIBS x ... CORPUS dir
#                  [COVERS lib ...] [DICT file] [RUNS n] [ENV K=V ...] [THREADS])
# A libFuzzer target (LLVMFuzzerTestOneInput). With clang's libFuzzer (asan
# preset) it runs a short time-boxed fuzzing session; otherwise a small
# driver replays the seed corpus plus deterministic mutations of it. Either
# way it is a test (label `fuzz`).
# COVERS names the libraries that hold the code under test: in the libFuzzer
# build they are compiled with coverage instrumentation, so the fuzzer is
# guided by the parser's own branches and not only by the harness's. Code
# compiled into the target itself (SOURCES) is always instrumented.
# Every target keeps the log stand-in off stderr (fuzz/QuietLog.cpp).
# DICT is a libFuzzer dictionary of the input's tokens. ENV sets the
# environment of the test and of scripts/fuzz runs. THREADS marks a target
# whose code under test runs threads of its own: its test is also labelled
# `threads` (and so runs under ThreadSanitizer too).
# Every target leaves a description in <build>/fuzz-targets/NAME for
# scripts/fuzz.
function(korvo_add_fuzzer name)
  cmake_parse_arguments(A "THREADS" "CORPUS;RUNS;DICT" "SOURCES;LIBS;COVERS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/QuietLog.cpp)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  file(MAKE_DIRECTORY ${work})
  if(KORVO_SANITIZE_FUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    foreach(lib ${A_COVERS})
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
    set(options -max_len=4096 -timeout=30)
    if(A_DICT)
      list(APPEND options -dict=${A_DICT})
    endif()
    set(cmd $<TARGET_FILE:${name}> -runs=${A_RUNS} -max_total_time=20 ${options} ${work} ${A_CORPUS})
    string(JOIN "\n" description "exe $<TARGET_FILE:${name}>" "corpus ${A_CORPUS}"
           "options ${options}" "env ${A_ENV}")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name} CONTENT "${description}\n")
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/StandaloneFuzzMain.cpp)
    set(runs ${A_RUNS})
    if(KORVO_EMULATOR)
      math(EXPR runs "${A_RUNS} / 10")
    endif()
    set(cmd $<TARGET_FILE:${name}> -runs=${runs} ${A_CORPUS})
    if(KORVO_EMULATOR)
      set(cmd ${KORVO_EMULATOR} ${cmd})
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set(labels fuzz)
  if(A_THREADS)
    list(APPEND labels threads)
  else()
    set_property(GLOBAL APPEND PROPERTY KORVO_UNTHREADED_TESTS ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS "${labels}")
  if(A_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
endfunction()

# korvo_add_benchmark(NAME SOURCES ... LIBS ...): host builds only, never a test.
function(korvo_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVO_BENCHMARKS OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} korvo_common korvo_test_paths)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# korvo_add_threads_target(): a target `threads_tests` that builds what the
# tests labelled "threads" need: every program and shared library of the tree
# except the test and fuzz programs of the other tests. The ThreadSanitizer
# run builds only this.
function(_korvo_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _korvo_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(korvo_add_threads_target)
  _korvo_collect_targets(${CMAKE_SOURCE_DIR} all_targets)
  get_property(skip GLOBAL PROPERTY KORVO_UNTHREADED_TESTS)
  set(wanted "")
  foreach(t ${all_targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY" AND NOT t IN_LIST skip)
      list(APPEND wanted ${t})
    endif()
  endforeach()
  add_custom_target(threads_tests)
  if(wanted)
    add_dependencies(threads_tests ${wanted})
  endif()
endfunction()
