# raysmith_test(<name> [THREAD_VARIANTS] SOURCES ... LIBS ...): one GoogleTest executable
# registered with CTest. Its main (platform/testsupport) gives every test its own folder,
# HOME, configuration, report folder and registry file.
# THREAD_VARIANTS: the program's tests run once more for each count of RAYSMITH_TEST_THREADS,
# as <suite>.<test>/threads<n>, with key "Threads" of section "Conversion" at that count
# wherever a test's configuration does not set it: a test that silently depends on the
# machine's cores then fails on every machine. For the programs whose conversions, LID
# binning or jobs run on the conversion threads.
set(RAYSMITH_TEST_THREADS "1;3" CACHE STRING "Conversion thread counts of the THREAD_VARIANTS tests")
option(RAYSMITH_UNITY_TESTS "Compile each test program's files in unity batches" ON)
function(raysmith_test name)
  cmake_parse_arguments(T "THREAD_VARIANTS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qvtest GTest::gtest)
  # Test files compile in batches of one unity file each: a test file's own code is small
  # beside the GoogleTest, Qt and library templates every file would instantiate again.
  set_target_properties(${name} PROPERTIES RAYSMITH_TEST ON UNITY_BUILD ${RAYSMITH_UNITY_TESTS})
  target_compile_options(${name} PRIVATE ${RAYSMITH_TEST_OPT})
  if(TARGET raysmith_test_pch_exe)
    target_precompile_headers(${name} REUSE_FROM raysmith_test_pch_exe)
  endif()
  # A thread-count program's runs at the machine's own count are labelled threads_default: the
  # ThreadSanitizer run of the test command leaves them to the same tests' runs at a count.
  set(default_properties)
  if(T_THREAD_VARIANTS)
    set(default_properties PROPERTIES LABELS threads_default)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    ${default_properties})
  if(T_THREAD_VARIANTS)
    foreach(n IN LISTS RAYSMITH_TEST_THREADS)
      gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        TEST_SUFFIX "/threads${n}"
        PROPERTIES ENVIRONMENT "QV_TEST_CONFIG=Conversion/Threads=${n}" LABELS threads)
    endforeach()
  endif()
endfunction()

# Developers may build a subset: -DRAYSMITH_ONLY="platform/qvexception;ray/generator".
# A listed folder brings in every folder that contains it or lies below it.
set(RAYSMITH_ONLY "" CACHE STRING "Build only these component folders (empty: all)")
function(raysmith_add_component dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  set(wanted FALSE)
  if(RAYSMITH_ONLY STREQUAL "")
    set(wanted TRUE)
  endif()
  foreach(item IN LISTS RAYSMITH_ONLY)
    string(FIND "${item}/" "${rel}/" pos1)
    string(FIND "${rel}/" "${item}/" pos2)
    if(pos1 EQUAL 0 OR pos2 EQUAL 0)
      set(wanted TRUE)
    endif()
  endforeach()
  if(wanted)
    add_subdirectory(${dir})
  endif()
endfunction()

# raysmith_fuzz(<name> SOURCES ... LIBS ...): the entry LLVMFuzzerTestOneInput in SOURCES.
# Always builds <name>_replay, a test that feeds every file of corpus/ through the entry;
# with RAYSMITH_BUILD_FUZZ (clang) also the libFuzzer program <name>_fuzz.
function(raysmith_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/common/replay_main.cpp ${F_SOURCES})
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/common)
  add_test(NAME ${name}_fuzz_replay COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(RAYSMITH_BUILD_FUZZ)
    add_executable(${name}_fuzz ${F_SOURCES})
    target_link_libraries(${name}_fuzz PRIVATE ${F_LIBS})
    target_include_directories(${name}_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/common)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# Every shared library and plug-in resolves each of its symbols when it is linked, so it
# loads on its own with everything it needs (a library that leaves a symbol to whichever
# module happens to be loaded first is refused by the build). Not under clang with a
# sanitizer: clang puts the sanitizer's runtime into programs only, so a library built with
# one leaves its symbols to the program by design (GCC links its runtime into libraries too).
if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (RAYSMITH_SANITIZE OR RAYSMITH_BUILD_FUZZ)))
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,--no-undefined")
endif()

# raysmith_no_gnu_unique(<target>): GCC marks some statics of templates and inline functions
# STB_GNU_UNIQUE, which keeps a library in memory after its last dlclose; the library is
# meant to start afresh when loaded again. Clang never makes such symbols and has no flag.
function(raysmith_no_gnu_unique target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

# raysmith_shared(<target>): a shared library whose process-wide state programs, plug-ins
# and device libraries share. It lands in the build tree's bin/ beside the programs and
# finds its own libraries there ($ORIGIN).
function(raysmith_shared target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
endfunction()
