# Build helpers shared by every module.
#
#   quorin_library(name [STATIC|SHARED] SOURCES ... [DEPS ...])
#   quorin_deliverable(name SOURCES ... DEPS ... [TREE dir] [RESOURCES script]
#                      [SATELLITES locale script ...] [PROGRAM main.cpp [PROGRAM_NAME name]
#                      [PROGRAM_DEPS ...]])
#       a deliverable (docs/design.md, 1): a shared library that links its code in, hides its
#       symbols and exports what it declares, with its resources and satellites and, with
#       PROGRAM, the thin program (name_server) that takes its command lines. TREE (default: the list file's
#       folder) is the folder of the deliverable's own code (see quorin_finish's checks).
#   quorin_framework_library(name SOURCES ... [DEPS ...] [WIDE | NARROW])
#       builds name_w (wide characters, TCHAR = char16_t) and name_a (narrow, TCHAR = char);
#       WIDE builds name_w only, NARROW name_a only. DEPS naming other framework libraries get
#       the matching suffix.
#   quorin_test(name SOURCES ... [DEPS ...] [LABELS ...] [CHARS | WIDE | NARROW])
#       one test executable; CHARS builds it twice, against the _w and _a variants of framework
#       DEPS; WIDE builds it once, against the _w variants, NARROW once against the _a variants.
#   quorin_test_files(name [WIDE | NARROW] SOURCES ... [DEPS ...])
#       one test executable for several test files, name_tests_w or name_tests_a, with a CTest
#       entry per file (see at the function).
#   quorin_test_support(name SOURCES ... [DEPS ...] [WIDE | NARROW])
#       test support compiled once per character build (objects name_w and name_a; WIDE or
#       NARROW one of them), linked into every test that names it in DEPS.
#   quorin_bench(name SOURCES ... [DEPS ...] [NARROW])
#   quorin_fuzz(name SOURCES ... [DEPS ...] [CORPUS dir] [NARROW])
#       built against the _w variants of framework DEPS, or the _a variants with NARROW.
#   quorin_framework_module(name [WIDE | NARROW] DEPS ... [TEST_DEPS ...] [ALONE stem ...]): a
#       module laid out by convention (see at the function).
#
# Framework module names are declared before any list file runs (see _quorin_declare_modules),
# so a DEPS entry gets its character suffix whatever the order the folders are configured in.
#
# Configure checks (quorin_finish): a deliverable that links another deliverable, a header of an
# interfaces/ folder that includes anything but platform/ and interfaces/ headers, and a file of
# a deliverable's tree (tests, benchmarks and fuzz targets aside) that includes a header of
# another deliverable's tree fail the configure.
#
# QUORIN_ASSERT (platform/types/assert.h) checks internal invariants in every tree but the
# release tree: the sanitizer trees define QUORIN_ASSERTS, which keeps them under -DNDEBUG.
# Test code is compiled without NDEBUG in every tree, so its assert()s and the QUORIN_ASSERTs of
# the headers it includes are checked in the release tree too (see QUORIN_TEST_OPTIMIZE).
#
# Conventions that keep the build fast without anything special in a module's list file:
# - Library and test-support sources are compiled in unity batches of 8 files (see
#   _quorin_unity): file-scope helpers of two files of one target need distinct names, which
#   quorin_unity_check enforces whatever the batches. A file that cannot share a batch sets
#   SKIP_UNITY_BUILD_INCLUSION, with the reason beside it.
# - clang compiles library code with a precompiled header of the headers most library files
#   include (QUORIN_LIBRARY_PCH_HEADERS; the platform's own for platform libraries), built once
#   per tree and character build (see _quorin_library_pch): a library file sees their names
#   even where it does not include them, so its own file-scope names must not clash with them.
# - A module's test files are one test executable per character build, compiled in unity batches
#   of 16 files (file-scope names of its test files must differ too, as in a library), with one
#   CTest entry per file that runs only that file's tests (QUORIN_TEST_SOURCE); a test file whose
#   program must differ (satellite resources, extra objects, its own operator new) is named in
#   ALONE and built on its own. A quorin_test line is one executable and one CTest entry. The test
#   entry point (platform/testing) runs each of its tests in a forked process of its own, with a
#   fresh QUORIN_ROOT and a time limit (QUORIN_TEST_TIMEOUT, default 600 s), and names the test
#   that failed, crashed or ran out of time. Every test executable of a tree
#   includes one precompiled header, built once (GoogleTest and a few standard headers, nothing
#   of ours, so it is the same for both character builds). Compile definitions of a test do not
#   matter to it; a test target given compile options of its own that change code generation
#   (-O, -fno-exceptions, visibility, ...) must set DISABLE_PRECOMPILE_HEADERS ON.
# - A module's tests/support/*.cpp are compiled once per character build and linked into each of
#   its tests; support shared by the tests of several modules or list files is compiled once the
#   same way (quorin_test_support), never added to each test's sources.
# - In a module built for both character builds, a test file that names no character type is
#   built for the narrow build only (see QUORIN_CHAR_NAMES).
# - Test code is compiled at -O0 by clang, at -Og by GCC without sanitizers, without line tables
#   (see QUORIN_TEST_OPTIMIZE).
# - Files named *_threads_test.cpp (or tests with LABELS threads) also run under ThreadSanitizer.
# - Trees: -DQUORIN_SANITIZE=address,undefined or thread builds every test with the sanitizers,
#   the code under test at -O1. -DQUORIN_FUZZ=ON (clang) builds the libFuzzer targets as well, in
#   the same tree and from the same libraries as its tests: those libraries are instrumented for
#   the fuzzer (which a test never notices), and the sanitizers default to address,undefined.
#   Benchmarks are built in plain trees only.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers are cached only with these sloppiness settings.
  set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

add_compile_options(-Wall -Wextra)
# GCC 12 reports false overflows inside libstdc++ at -O2 and above; the sanitizer builds check
# the real thing.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-stringop-overflow -Wno-restrict -Wno-array-bounds)
  if(QUORIN_SANITIZE)
    # std::regex and std::function trip false uninitialised-use reports under the sanitizers.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
if(QUORIN_WERROR)
  add_compile_options(-Werror)
endif()
# lld links the test executables several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUORIN_HAVE_LLD)
if(QUORIN_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(QUORIN_FUZZ AND NOT QUORIN_SANITIZE)
  set(QUORIN_SANITIZE address,undefined)
endif()
if(QUORIN_SANITIZE)
  add_compile_options(-fsanitize=${QUORIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # The trees that check behaviour check the internal invariants too.
  add_compile_definitions(QUORIN_ASSERTS=1)
  # The sanitizer trees check behaviour, not speed: -O1 halves their compile time.
  add_compile_options($<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  if(QUORIN_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The flow log orders its lock-free records with fences, which ThreadSanitizer only warns about.
    add_compile_options(-Wno-tsan)
  endif()
  if(QUORIN_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Returned-from stack frames are checked only with ASAN_OPTIONS=detect_stack_use_after_return=1,
    # which the tests do not set: without the code that asks for it a compile takes 4 % less time.
    add_compile_options(-fsanitize-address-use-after-return=never)
  endif()
  add_link_options(-fsanitize=${QUORIN_SANITIZE})
endif()
# With QUORIN_FUZZ, coverage for libFuzzer goes only into the fuzz targets and the libraries they
# link (see quorin_finish): the tests link those libraries as they are, and the rest of the tree
# is compiled without it.

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
if(NOT QUORIN_SANITIZE AND NOT QUORIN_FUZZ)
  find_package(benchmark REQUIRED)
endif()

set_property(GLOBAL PROPERTY QUORIN_TESTS "")
set_property(GLOBAL PROPERTY QUORIN_LIBRARIES "")
set_property(GLOBAL PROPERTY QUORIN_FUZZERS "")
set_property(GLOBAL PROPERTY QUORIN_DELIVERABLES "")

# Declares every framework module of the tree, read from the list files before any of them runs.
function(_quorin_declare_modules)
  file(GLOB_RECURSE lists ${PROJECT_SOURCE_DIR}/*/CMakeLists.txt)
  list(FILTER lists EXCLUDE REGEX "^${PROJECT_BINARY_DIR}/|/build/")
  foreach(list ${lists})
    file(STRINGS ${list} calls REGEX "quorin_framework_(library|module)\\([A-Za-z0-9_]+")
    foreach(call ${calls})
      string(REGEX MATCH "quorin_framework_(library|module)\\(([A-Za-z0-9_]+)" found "${call}")
      set_property(GLOBAL PROPERTY QUORIN_FRAMEWORK_${CMAKE_MATCH_2} TRUE)
    endforeach()
  endforeach()
endfunction()
_quorin_declare_modules()

# Test code (the test executables, their support objects, the precompiled header they share and
# the fuzz targets' own files) is compiled by clang at -O0, in 40 % less time than at -O1, and by
# GCC at -Og without sanitizers, a third less than -O2; the code under test keeps the tree's level
# (-O1 in the sanitizer trees). Under GCC's ThreadSanitizer test code stays at -O1: at -O0 its
# threaded tests ran a fifth longer, more than the compile saved (clang's ran no longer).
set(QUORIN_TEST_OPTIMIZE "")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(QUORIN_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O0>)
elseif(NOT QUORIN_SANITIZE)
  set(QUORIN_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endif()
# Nor does test code keep line tables: a failed check names its file and line itself, and a
# sanitizer's stack trace names the test's functions and the lines of the code under test. A
# test batch compiles in a sixth less time.
list(APPEND QUORIN_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo>:-g0>)
# Test code checks its assertions in every tree, -DNDEBUG or not, as a plain build does: a test
# that misuses a header's invariant fails in the trees CI runs too.
list(APPEND QUORIN_TEST_OPTIMIZE -UNDEBUG)

# The precompiled header of every test executable: built once per tree by this target, which
# is compiled and linked as a test executable is, so that its header fits them all.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quorin_test_pch.cpp CONTENT "int main() { return 0; }\n")
add_executable(quorin_test_pch EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/quorin_test_pch.cpp)
target_link_libraries(quorin_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
target_compile_options(quorin_test_pch PRIVATE ${QUORIN_TEST_OPTIMIZE})
target_precompile_headers(quorin_test_pch PRIVATE
  <gtest/gtest.h> <atomic> <chrono> <cstring> <fstream> <memory> <string> <thread> <vector>)

function(_quorin_suffix_deps out suffix)
  set(result "")
  foreach(dep ${ARGN})
    get_property(is_fw GLOBAL PROPERTY QUORIN_FRAMEWORK_${dep})
    if(is_fw)
      list(APPEND result ${dep}${suffix})
    else()
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The character builds a helper makes: both, or only the one WIDE or NARROW names.
function(_quorin_variants out wide narrow)
  if(wide)
    set(${out} w PARENT_SCOPE)
  elseif(narrow)
    set(${out} a PARENT_SCOPE)
  else()
    set(${out} w a PARENT_SCOPE)
  endif()
endfunction()

# Compiles a target's sources in batches of 8 files each (or as many as the second argument
# says), which more than halves its compile time.
function(_quorin_unity target)
  set(batch 8)
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes the sources a batch includes for headers, and so warns of a class of one of them
    # whose base or member is a type of that file's anonymous namespace.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(quorin_library name)
  cmake_parse_arguments(A "STATIC;SHARED" "" "SOURCES;DEPS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  _quorin_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY QUORIN_LIBRARIES ${name})
endfunction()

function(quorin_deliverable name)
  cmake_parse_arguments(A "" "TREE;RESOURCES;PROGRAM;PROGRAM_NAME"
                        "SOURCES;DEPS;SATELLITES;PROGRAM_DEPS" ${ARGN})
  quorin_library(${name} SHARED SOURCES ${A_SOURCES} DEPS ${A_DEPS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL")
  if(A_RESOURCES)
    quorin_resources(${name} ${A_RESOURCES})
  endif()
  while(A_SATELLITES)
    list(POP_FRONT A_SATELLITES locale script)
    quorin_satellite_resources(${name} ${locale} ${script})
  endwhile()
  if(A_PROGRAM)
    add_executable(${name}_server ${A_PROGRAM})
    target_link_libraries(${name}_server PRIVATE ${name} ${A_PROGRAM_DEPS})
    if(A_PROGRAM_NAME)
      set_target_properties(${name}_server PROPERTIES OUTPUT_NAME ${A_PROGRAM_NAME})
    endif()
  endif()
  if(NOT A_TREE)
    set(A_TREE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(tree ${A_TREE} ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY QUORIN_DELIVERABLES ${name})
  set_property(GLOBAL PROPERTY QUORIN_TREE_${name} ${tree})
endfunction()

function(quorin_framework_library name)
  cmake_parse_arguments(A "WIDE;NARROW" "" "SOURCES;DEPS" ${ARGN})
  _quorin_variants(variants ${A_WIDE} ${A_NARROW})
  foreach(variant ${variants})
    _quorin_suffix_deps(deps _${variant} ${A_DEPS})
    add_library(${name}_${variant} STATIC ${A_SOURCES})
    _quorin_unity(${name}_${variant})
    target_include_directories(${name}_${variant} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_${variant} PUBLIC ${deps} Threads::Threads)
    if(variant STREQUAL w)
      target_compile_definitions(${name}_${variant} PUBLIC QUORIN_WIDE=1)
    endif()
    set_property(GLOBAL APPEND PROPERTY QUORIN_LIBRARIES ${name}_${variant})
  endforeach()
endfunction()

# What every test executable gets: the test entry point, GoogleTest, the test code's
# optimisation and the shared precompiled header.
function(_quorin_test_target name)
  cmake_parse_arguments(A "" "" "DEPS;DEFS" ${ARGN})
  target_link_libraries(${name} PRIVATE ${A_DEPS} quorin_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE ${A_DEFS})
  target_compile_options(${name} PRIVATE ${QUORIN_TEST_OPTIMIZE})
  target_precompile_headers(${name} REUSE_FROM quorin_test_pch)
  set_property(GLOBAL APPEND PROPERTY QUORIN_TESTS ${name})
endfunction()

# What every test process runs with. OpenBLAS starts a thread per core as it is loaded, which
# spin for a while before they sleep: in a process per test that costs about a CPU-second on
# eight cores. The system's own calls use one thread anyway (framework/math/lapack.h).
set(QUORIN_TEST_ENVIRONMENT OPENBLAS_NUM_THREADS=1)

function(_quorin_add_test_exe name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS;DEFS" ${ARGN})
  if(QUORIN_SANITIZE MATCHES "thread" AND NOT "threads" IN_LIST A_LABELS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  _quorin_test_target(${name} DEPS ${A_DEPS} DEFS ${A_DEFS})
  # One CTest entry per executable: its entry point runs each test in a process of its own, with
  # the per-test time limit, so the entry's own limit only backs that up.
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT 3600
                       ENVIRONMENT "${QUORIN_TEST_ENVIRONMENT}")
endfunction()

# One test executable, <name>_tests_w (WIDE) or <name>_tests_a, for several test files in one
# character build, compiled in unity batches (file-scope names of its files must differ, as in a
# library), with a CTest entry per file, <name>_<file stem>_w|_a, that runs only that file's tests
# (QUORIN_TEST_SOURCE). Entries of files named *_threads_test.cpp are labelled "threads"; the
# ThreadSanitizer tree builds only those files.
set(QUORIN_TEST_BATCH 16 CACHE STRING "Test files in one unity batch of a test executable")

function(quorin_test_files name)
  cmake_parse_arguments(A "WIDE;NARROW" "" "SOURCES;DEPS" ${ARGN})
  set(sources "")
  foreach(source ${A_SOURCES})
    if(source MATCHES "_threads_test\\.cpp$" OR NOT QUORIN_SANITIZE MATCHES "thread")
      list(APPEND sources ${source})
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  set(v a)
  set(defs "")
  if(A_WIDE)
    set(v w)
    set(defs QUORIN_WIDE=1)
  endif()
  _quorin_suffix_deps(deps _${v} ${A_DEPS})
  add_executable(${name}_tests_${v} ${sources})
  # Test code costs GCC its front end mostly: batches of 16 take a quarter less time than of 8.
  # quorin_unity_check shows names that clash between any two of an executable's files.
  _quorin_unity(${name}_tests_${v} ${QUORIN_TEST_BATCH})
  _quorin_test_target(${name}_tests_${v} DEPS ${deps} DEFS ${defs})
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    get_filename_component(file ${source} NAME)
    set(labels "")
    if(stem MATCHES "_threads_test$")
      set(labels threads)
    endif()
    add_test(NAME ${name}_${stem}_${v} COMMAND ${name}_tests_${v})
    set_tests_properties(${name}_${stem}_${v} PROPERTIES LABELS "${labels}" TIMEOUT 3600
                         ENVIRONMENT "${QUORIN_TEST_ENVIRONMENT};QUORIN_TEST_SOURCE=${file}")
  endforeach()
endfunction()

function(quorin_test_support name)
  cmake_parse_arguments(A "WIDE;NARROW" "" "SOURCES;DEPS" ${ARGN})
  set_property(GLOBAL PROPERTY QUORIN_FRAMEWORK_${name} TRUE)
  _quorin_variants(variants ${A_WIDE} ${A_NARROW})
  foreach(variant ${variants})
    _quorin_suffix_deps(deps _${variant} ${A_DEPS})
    add_library(${name}_${variant} OBJECT ${A_SOURCES})
    _quorin_unity(${name}_${variant})
    target_link_libraries(${name}_${variant} PUBLIC ${deps} GTest::gtest GTest::gmock)
    target_compile_options(${name}_${variant} PRIVATE ${QUORIN_TEST_OPTIMIZE})
    if(variant STREQUAL w)
      target_compile_definitions(${name}_${variant} PRIVATE QUORIN_WIDE=1)
    endif()
  endforeach()
endfunction()

function(quorin_test name)
  cmake_parse_arguments(A "CHARS;WIDE;NARROW" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(A_WIDE)
    _quorin_suffix_deps(wdeps _w ${A_DEPS})
    _quorin_add_test_exe(${name}_w SOURCES ${A_SOURCES} DEPS ${wdeps} LABELS ${A_LABELS} DEFS QUORIN_WIDE=1)
  elseif(A_NARROW)
    _quorin_suffix_deps(adeps _a ${A_DEPS})
    _quorin_add_test_exe(${name}_a SOURCES ${A_SOURCES} DEPS ${adeps} LABELS ${A_LABELS})
  elseif(A_CHARS)
    _quorin_suffix_deps(wdeps _w ${A_DEPS})
    _quorin_suffix_deps(adeps _a ${A_DEPS})
    _quorin_add_test_exe(${name}_w SOURCES ${A_SOURCES} DEPS ${wdeps} LABELS ${A_LABELS} DEFS QUORIN_WIDE=1)
    _quorin_add_test_exe(${name}_a SOURCES ${A_SOURCES} DEPS ${adeps} LABELS ${A_LABELS})
  else()
    _quorin_add_test_exe(${name} SOURCES ${A_SOURCES} DEPS ${A_DEPS} LABELS ${A_LABELS})
  endif()
endfunction()

# The deliverables a program loads as a client's machine does: each built before the program
# and its file named to it by the macro the program reads.
set(QUORIN_DELIVERABLE_MACROS
    QuorinApi=QUORIN_API_LIBRARY QuorinCtrls=QUORIN_CTRLS_LIBRARY
    QuorinArvoServer=QUORIN_ARVO_SERVER QuorinFaroDriver=QUORIN_FARO_DRIVER
    QuorinCimcoreDriver=QUORIN_CIMCORE_DRIVER QuorinOcmmDriver=QUORIN_OCMM_DRIVER
    QuorinScannerServiceNimba35=QUORIN_SCANNER_SERVICE KeskDscanner=QUORIN_SCANNER_DRIVER
    QuorinOstraNimba35=QUORIN_OSTRA_LIBRARY Quorin2DScanPreviewCtrl=QUORIN_SCANPREVIEW_LIBRARY
    KeskDScannerCtrls=QUORIN_KESKD_CTRLS_LIBRARY ScannerFamilies=QUORIN_SCANNER_FAMILIES_LIBRARY
    QuorinArvoServerCtrls=QUORIN_ARVO_CTRLS_LIBRARY
    QuorinArvoProbeSettings=QUORIN_ARVO_PROBE_SETTINGS_LIBRARY
    ocmm-simulator=OCMM_SIMULATOR_PROGRAM)

function(quorin_deliverables target)
  add_dependencies(${target} ${ARGN})
  foreach(deliverable ${ARGN})
    set(macro "")
    foreach(entry ${QUORIN_DELIVERABLE_MACROS})
      if(entry MATCHES "^${deliverable}=(.+)$")
        set(macro ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT macro)
      message(FATAL_ERROR "quorin_deliverables: no macro for ${deliverable}")
    endif()
    target_compile_definitions(${target} PRIVATE ${macro}="$<TARGET_FILE:${deliverable}>")
  endforeach()
endfunction()

function(_quorin_variant_suffix out narrow)
  if(narrow)
    set(${out} _a PARENT_SCOPE)
  else()
    set(${out} _w PARENT_SCOPE)
  endif()
endfunction()

function(quorin_bench name)
  cmake_parse_arguments(A "NARROW" "" "SOURCES;DEPS" ${ARGN})
  if(QUORIN_SANITIZE OR QUORIN_FUZZ)
    return()
  endif()
  _quorin_variant_suffix(suffix "${A_NARROW}")
  _quorin_suffix_deps(deps ${suffix} ${A_DEPS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${deps} benchmark::benchmark)
endfunction()

function(quorin_fuzz name)
  cmake_parse_arguments(A "NARROW" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT QUORIN_FUZZ)
    return()
  endif()
  _quorin_variant_suffix(suffix "${A_NARROW}")
  _quorin_suffix_deps(deps ${suffix} ${A_DEPS})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QUORIN_TEST_OPTIMIZE})
  target_link_libraries(${name} PRIVATE ${deps})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(A_CORPUS)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS})
  else()
    set(corpus "")
  endif()
  set_property(GLOBAL APPEND PROPERTY QUORIN_FUZZERS "${name}=${corpus}")
endfunction()

# The libraries of ours that the targets link, directly or through other libraries.
function(_quorin_link_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo target)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" target "${target}")
    if(NOT TARGET ${target} OR target IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${target})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${target} ${property})
      if(deps)
        list(APPEND todo ${deps})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level list: writes the list of fuzz targets for scripts/test
# and adds the aggregate targets the sanitizer and fuzz trees build.
function(quorin_finish)
  get_property(tests GLOBAL PROPERTY QUORIN_TESTS)
  add_custom_target(quorin_tests)
  if(tests)
    add_dependencies(quorin_tests ${tests})
  endif()
  get_property(fuzzers GLOBAL PROPERTY QUORIN_FUZZERS)
  set(lines "")
  set(targets "")
  foreach(entry ${fuzzers})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 fname)
    list(LENGTH parts n)
    set(corpus "")
    if(n GREATER 1)
      list(GET parts 1 corpus)
    endif()
    string(APPEND lines "$<TARGET_FILE:${fname}> ${corpus}\n")
    list(APPEND targets ${fname})
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
  add_custom_target(quorin_fuzzers)
  if(targets)
    add_dependencies(quorin_fuzzers ${targets})
    _quorin_link_closure(instrumented ${targets})
    foreach(target ${instrumented})
      set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
  get_property(libraries GLOBAL PROPERTY QUORIN_LIBRARIES)
  foreach(library ${libraries})
    _quorin_library_pch(${library})
  endforeach()
  _quorin_check_deliverables()
  _quorin_check_includes()
  _quorin_unity_check()
endfunction()

# quorin_unity_check: every target whose files fill more than one unity batch compiled once
# more as a single batch, syntax only, so that two files of a target that define the same
# file-scope name fail the build whatever batches they fall into (in the build proper they
# clash only when they share one). The fuzz stage of scripts/test builds it, in build/asan.
function(_quorin_unity_check)
  add_custom_target(quorin_unity_check)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY QUORIN_LIBRARIES)
  get_property(tests GLOBAL PROPERTY QUORIN_TESTS)
  foreach(target ${libraries} ${tests})
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    if(NOT unity OR NOT sources)
      continue()
    endif()
    set(batched "")
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      # The project's own files: not the generated ones of a build tree inside the source tree.
      if(source MATCHES "\\.cpp$" AND source MATCHES "^${PROJECT_SOURCE_DIR}/"
         AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/" AND NOT skip)
        list(APPEND batched ${source})
      endif()
    endforeach()
    list(LENGTH batched count)
    if(count LESS_EQUAL batch)
      continue()
    endif()
    set(check ${target}_unitycheck)
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${batched})
    set_target_properties(${check} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0
      COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    get_target_property(deps ${target} LINK_LIBRARIES)
    if(deps)
      target_link_libraries(${check} PRIVATE ${deps})
    endif()
    target_compile_options(${check} PRIVATE -fsyntax-only)
    add_dependencies(quorin_unity_check ${check})
  endforeach()
endfunction()

# Fails the configure when a deliverable links another one (docs/design.md, 1).
function(_quorin_check_deliverables)
  get_property(deliverables GLOBAL PROPERTY QUORIN_DELIVERABLES)
  foreach(deliverable ${deliverables})
    get_target_property(deps ${deliverable} LINK_LIBRARIES)
    _quorin_link_closure(closure ${deps})
    foreach(other ${deliverables})
      if(other IN_LIST closure)
        message(FATAL_ERROR "The deliverable ${deliverable} links the deliverable ${other}: "
                            "deliverables meet only through their interface headers")
      endif()
    endforeach()
  endforeach()
endfunction()

# The project's headers that file includes, as paths from the source folder.
function(_quorin_includes out file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  set(result "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
    list(APPEND result ${header})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Fails the configure when a private header crosses a boundary: an interfaces/ header includes
# anything but platform/ and interfaces/ headers, or a deliverable's own code includes a header
# of another deliverable's tree.
function(_quorin_check_includes)
  set(problems "")
  file(GLOB_RECURSE interface_headers ${PROJECT_SOURCE_DIR}/*/interfaces/*.h)
  foreach(header ${interface_headers})
    _quorin_includes(included ${header})
    foreach(name ${included})
      if(NOT name MATCHES "^platform/" AND NOT name MATCHES "^[^/]+/interfaces/")
        file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${header})
        string(APPEND problems "\n  ${from} includes ${name}, which is no interface")
      endif()
    endforeach()
  endforeach()
  get_property(deliverables GLOBAL PROPERTY QUORIN_DELIVERABLES)
  foreach(deliverable ${deliverables})
    get_property(tree GLOBAL PROPERTY QUORIN_TREE_${deliverable})
    file(GLOB_RECURSE files ${tree}/*.h ${tree}/*.cpp)
    list(FILTER files EXCLUDE REGEX "/(tests|bench|fuzz)/")
    foreach(other ${deliverables})
      get_property(other_tree GLOBAL PROPERTY QUORIN_TREE_${other})
      if(other STREQUAL deliverable OR other_tree MATCHES "^${tree}/" OR tree MATCHES "^${other_tree}/")
        continue()
      endif()
      file(RELATIVE_PATH other_dir ${PROJECT_SOURCE_DIR} ${other_tree})
      foreach(file ${files})
        _quorin_includes(included ${file})
        foreach(name ${included})
          if(name MATCHES "^${other_dir}/")
            file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${file})
            string(APPEND problems "\n  ${from} (${deliverable}) includes ${name} (${other})")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Private headers cross a boundary:${problems}")
  endif()
endfunction()

# The headers most library files include, precompiled once per tree for the library code of
# each layer, character build and (in the fuzz tree) coverage instrumentation: clang then
# parses them once instead of once per unity batch (a fifth of a batch's time at -O2, a tenth
# under the sanitizers). The platform layer's header names nothing above it. GCC's precompiled
# headers gave nothing measurable, so its tree compiles without.
set(QUORIN_PLATFORM_PCH_HEADERS
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <map> <memory> <mutex> <string> <string_view> <thread> <vector>
    ${PROJECT_SOURCE_DIR}/platform/types/wintypes.h ${PROJECT_SOURCE_DIR}/platform/chars/utf.h)
set(QUORIN_LIBRARY_PCH_HEADERS ${QUORIN_PLATFORM_PCH_HEADERS}
    ${PROJECT_SOURCE_DIR}/platform/com/comptr.h ${PROJECT_SOURCE_DIR}/framework/core/mstring.h
    ${PROJECT_SOURCE_DIR}/framework/core/mexception.h
    ${PROJECT_SOURCE_DIR}/framework/filers/mfiler.h
    ${PROJECT_SOURCE_DIR}/framework/filers/mfilertagged.h
    ${PROJECT_SOURCE_DIR}/framework/math/marray.h)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quorin_library_pch.cpp CONTENT "\n")

# True when the target's code is compiled with QUORIN_WIDE, its own or from a library it links.
function(_quorin_is_wide out target)
  _quorin_link_closure(closure ${target})
  foreach(t ${closure})
    foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(defs ${t} ${property})
      if(defs AND "QUORIN_WIDE=1" IN_LIST defs)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Gives a library the precompiled header that matches its compile flags, made on first use by a
# target of its own compiled as the library is. A module that hides its symbols (a few files
# each) keeps none: its flags differ.
function(_quorin_library_pch target)
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR visibility)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  set(layer library)
  set(headers ${QUORIN_LIBRARY_PCH_HEADERS})
  if(dir MATCHES "^${PROJECT_SOURCE_DIR}/platform(/|$)")
    set(layer platform)
    set(headers ${QUORIN_PLATFORM_PCH_HEADERS})
  endif()
  _quorin_is_wide(wide ${target})
  set(variant a)
  if(wide)
    set(variant w)
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  set(fuzz "")
  if(options AND "-fsanitize=fuzzer-no-link" IN_LIST options)
    set(fuzz _fuzz)
  endif()
  set(donor quorin_pch_${layer}_${variant}${fuzz})
  if(NOT TARGET ${donor})
    add_library(${donor} STATIC EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/quorin_library_pch.cpp)
    target_include_directories(${donor} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${donor} PRIVATE Threads::Threads)
    if(wide)
      target_compile_definitions(${donor} PRIVATE QUORIN_WIDE=1)
    endif()
    if(fuzz)
      target_compile_options(${donor} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# What a test names when it depends on the character build (types, literals, conversions).
set(QUORIN_CHAR_NAMES
    "TCHAR|_T\\(|_TEXT|MString|TString|tstring|LPC?TSTR|QUORIN_WIDE|wchar|char16_t|tchar|testtext|Utf8|U8\\(|[^A-Za-z0-9_]T\\(|CString")

# A framework module laid out by convention, so that several people can add files without
# touching its list file:
#   <dir>/*.cpp                 sources of <name>_w and <name>_a
#   <dir>/tests/*_test.cpp      the executables <name>_tests_w and <name>_tests_a, with a CTest
#                               entry <name>_<stem>_w|_a per file, for each character build of
#                               the module, or for the narrow build only when the file names no
#                               character type (QUORIN_CHAR_NAMES); entries of files named
#                               *_threads_test.cpp are labelled "threads"; the files ALONE names
#                               are executables of their own, <name>_<stem>_w|_a
#   <dir>/tests/support/*.cpp   compiled once per character build, linked into every test
#   <dir>/bench/*.cpp           one benchmark per file (wide build, narrow for NARROW modules)
#   <dir>/fuzz/*.cpp            one fuzz target per file, seed corpus in fuzz/corpus/<file stem>/
# WIDE builds the wide variant only (modules of the client-side deliverables and the localiser
# drivers), NARROW the narrow variant only (modules of the scanner-side deliverables).
function(quorin_framework_module name)
  cmake_parse_arguments(A "WIDE;NARROW" "" "DEPS;TEST_DEPS;ALONE" ${ARGN})
  set(chars CHARS)
  set(variant "")
  set(narrow "")
  if(A_WIDE)
    set(chars WIDE)
    set(variant WIDE)
  elseif(A_NARROW)
    set(chars NARROW)
    set(variant NARROW)
    set(narrow NARROW)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  quorin_framework_library(${name} ${variant} SOURCES ${sources} DEPS ${A_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(test_deps ${name} ${A_TEST_DEPS})
  if(tests AND test_support)
    quorin_test_support(${name}_testobjs ${variant} SOURCES ${test_support} DEPS ${test_deps})
    list(PREPEND test_deps ${name}_testobjs)
  endif()
  set(group_w "")
  set(group_a "")
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    set(test_chars ${chars})
    if(chars STREQUAL CHARS)
      # A test that names no character type checks the same code in either build: built once.
      file(STRINGS ${test} char_lines REGEX "${QUORIN_CHAR_NAMES}" LIMIT_COUNT 1)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${test})
      if(NOT char_lines)
        set(test_chars NARROW)
      endif()
    endif()
    if(stem IN_LIST A_ALONE)
      set(labels "")
      if(stem MATCHES "_threads_test$")
        set(labels threads)
      endif()
      quorin_test(${name}_${stem} ${test_chars} SOURCES ${test} DEPS ${test_deps} LABELS ${labels})
      continue()
    endif()
    if(NOT test_chars STREQUAL NARROW)
      list(APPEND group_w ${test})
    endif()
    if(NOT test_chars STREQUAL WIDE)
      list(APPEND group_a ${test})
    endif()
  endforeach()
  if(group_w)
    quorin_test_files(${name} WIDE SOURCES ${group_w} DEPS ${test_deps})
  endif()
  if(group_a)
    quorin_test_files(${name} NARROW SOURCES ${group_a} DEPS ${test_deps})
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(bench ${benches})
    get_filename_component(stem ${bench} NAME_WE)
    quorin_bench(bench_${name}_${stem} ${narrow} SOURCES ${bench} DEPS ${name} ${A_TEST_DEPS})
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(fuzzer ${fuzzers})
    get_filename_component(stem ${fuzzer} NAME_WE)
    set(corpus "")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${stem})
      set(corpus fuzz/corpus/${stem})
    endif()
    quorin_fuzz(fuzz_${name}_${stem} ${narrow} SOURCES ${fuzzer} DEPS ${name} CORPUS ${corpus})
  endforeach()
endfunction()

# quorin_resources(target file): string tables and version information compiled into a module.
include(${PROJECT_SOURCE_DIR}/platform/resources/Resources.cmake OPTIONAL)
