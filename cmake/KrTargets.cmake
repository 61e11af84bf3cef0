# Helpers that give every target of the project the same warnings, sanitizers, output folders and
# RPATHs. kr_warnings is linked by each of our own targets.
add_library(kr_warnings INTERFACE)
target_compile_options(kr_warnings INTERFACE -Wall -Wextra)
if(KR_WERROR)
    target_compile_options(kr_warnings INTERFACE -Werror)
endif()
# g++ 12 at -O3 reports overlapping copies inside std::string that cannot happen (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(kr_warnings INTERFACE -Wno-restrict)
endif()

if(KR_SANITIZE)
    add_compile_options(-fsanitize=${KR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${KR_SANITIZE})
    # The sanitizers' instrumentation makes g++ report uninitialised uses that cannot happen.
    add_compile_options(-Wno-maybe-uninitialized)
endif()

# Shared library of ours: symbols hidden unless exported, each library answering for its own exports.
function(kr_shared_library name)
    add_library(${name} SHARED ${ARGN})
    target_link_libraries(${name} PRIVATE kr_warnings)
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
    # clang leaves the sanitizer and coverage runtime to the program, so a fuzz build's libraries
    # keep those references open.
    if(NOT KR_FUZZ)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN")
endfunction()

# Program in bin/ (or another folder of the install tree, given relative to the build root).
function(kr_program name)
    cmake_parse_arguments(ARG "" "FOLDER" "" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE kr_warnings)
    if(ARG_FOLDER)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${ARG_FOLDER})
        file(RELATIVE_PATH back ${CMAKE_BINARY_DIR}/${ARG_FOLDER} ${CMAKE_BINARY_DIR})
        set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN/${back}lib")
    else()
        set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN/../lib")
    endif()
endfunction()

# One GoogleTest program per subsystem; LABELS tsan marks tests that also run under ThreadSanitizer.
function(kr_test name)
    cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE kr_warnings GTest::gtest GTest::gtest_main testkit)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KR_TEST_OUTPUT_DIRECTORY}
                                             BUILD_RPATH "$ORIGIN/../lib")
    # One label at most: gtest_discover_tests loses the separators of a list.
    set(properties TIMEOUT 600)
    if(ARG_LABELS)
        list(APPEND properties LABELS ${ARG_LABELS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Benchmark program; ctest runs it once on a small size as a smoke test (label bench).
function(kr_bench name)
    cmake_parse_arguments(ARG "" "" "SMOKE_ARGS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE kr_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KR_BENCH_OUTPUT_DIRECTORY}
                                             BUILD_RPATH "$ORIGIN/../lib")
    add_test(NAME ${name}.smoke COMMAND ${name} ${ARG_SMOKE_ARGS})
    set_tests_properties(${name}.smoke PROPERTIES LABELS bench TIMEOUT 600)
endfunction()

# Fuzz target over LLVMFuzzerTestOneInput, with its seed corpus folder in the source tree.
# With KR_FUZZ (clang) it is a libFuzzer program in fuzz/ that .ci/run runs for a bounded time;
# otherwise it is a plain program that replays the corpus, run by ctest.
if(KR_FUZZ AND NOT TARGET fuzzers)
    add_custom_target(fuzzers)
    # Coverage for the libraries a fuzz target links, not only for its own sources.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
function(kr_fuzz name)
    cmake_parse_arguments(ARG "" "CORPUS" "LIBS" ${ARGN})
    if(KR_FUZZ)
        add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                                                 BUILD_RPATH "$ORIGIN/../lib")
        file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds ${ARG_CORPUS})
        add_dependencies(fuzzers ${name})
    else()
        add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${CMAKE_SOURCE_DIR}/testkit/src/FuzzReplay.cpp)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KR_TEST_OUTPUT_DIRECTORY}
                                                 BUILD_RPATH "$ORIGIN/../lib")
        add_test(NAME ${name}.replay COMMAND ${name} ${ARG_CORPUS})
        set_tests_properties(${name}.replay PROPERTIES LABELS fuzz TIMEOUT 300)
    endif()
    target_link_libraries(${name} PRIVATE kr_warnings ${ARG_LIBS})
endfunction()
