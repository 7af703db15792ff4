# What a build folder is for. One source tree, several build trees:
#   debug     every library and test program; libraries -O1, test code -O0,
#             with AddressSanitizer and UndefinedBehaviorSanitizer (see
#             below). What `./dev test` builds and runs; `./dev` configures it with
#             clang-22, which compiles sanitized code in about half of g++'s
#             time (g++ builds it too).
#   release   -O2; the program and the benchmarks. Test programs are built only
#             when asked for by name.
#   thread    ThreadSanitizer; only the test programs that ask for it (THREAD
#             in quivra_tests) and what they link.
#   realtime  clang's RealtimeSanitizer, which checks that functions marked
#             QUIVRA_NONBLOCKING never allocate or block; only the test
#             programs that ask for it (REALTIME) and what they link.
#   fuzz      clang's libFuzzer with AddressSanitizer and
#             UndefinedBehaviorSanitizer; only the harnesses under fuzz/ and
#             what they link. `./dev fuzz` builds and runs it.
# The two sanitizer trees cost nothing until a test program asks for them. In
# a tree with QUIVRA_EXTRA_TREE set, libraries are built only as far as some
# target there needs them, and test programs only when they ask for the tree.

set(QUIVRA_TREE "" CACHE STRING "Kind of build tree: debug, release, thread, realtime or fuzz")
if(NOT QUIVRA_TREE)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        set(QUIVRA_TREE debug)
    else()
        set(QUIVRA_TREE release)
    endif()
endif()
set(QUIVRA_EXTRA_TREE OFF)
set(QUIVRA_TEST_ENVIRONMENT)

if(QUIVRA_TREE STREQUAL "debug")
    set(QUIVRA_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    # clang's runtime takes no symbolizer behind the Debian symlink and says
    # so on standard error, which the program tests read: name the real file.
    set(symbolizer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        find_program(QUIVRA_SYMBOLIZER NAMES llvm-symbolizer-22 llvm-symbolizer)
        if(QUIVRA_SYMBOLIZER)
            file(REAL_PATH ${QUIVRA_SYMBOLIZER} QUIVRA_SYMBOLIZER_PATH)
            set(symbolizer ":external_symbolizer_path=${QUIVRA_SYMBOLIZER_PATH}")
        endif()
    endif()
    set(QUIVRA_TEST_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1${symbolizer}"
        "UBSAN_OPTIONS=print_stacktrace=1${symbolizer}")
elseif(QUIVRA_TREE STREQUAL "fuzz")
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "the fuzz tree needs clang (clang++-22); this is ${CMAKE_CXX_COMPILER_ID}")
    endif()
    set(QUIVRA_EXTRA_TREE ON)
    # Libraries get the coverage hooks only; the harnesses link libFuzzer's
    # main (see fuzz/CMakeLists.txt). A finding must stop the run, so
    # undefined behaviour is not recovered from.
    set(QUIVRA_SANITIZE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
elseif(QUIVRA_TREE STREQUAL "thread" OR QUIVRA_TREE STREQUAL "realtime")
    # The runtime finds no symbolizer behind the Debian symlink on its own;
    # without one, reports show bare addresses.
    set(symbolizer)
    find_program(QUIVRA_SYMBOLIZER NAMES llvm-symbolizer-22 llvm-symbolizer)
    if(QUIVRA_SYMBOLIZER)
        file(REAL_PATH ${QUIVRA_SYMBOLIZER} symbolizer)
        set(symbolizer ":external_symbolizer_path=${symbolizer}")
    endif()
    set(QUIVRA_EXTRA_TREE ON)
    if(QUIVRA_TREE STREQUAL "thread")
        set(QUIVRA_SANITIZE -fsanitize=thread -fno-omit-frame-pointer)
        # Reports show both stacks of a lock-order inversion; a report fails the
        # shard through the exit code, after the rest of its tests have run.
        # The suppressions are outside libraries' own, each with its reason.
        set(QUIVRA_TEST_ENVIRONMENT
            "TSAN_OPTIONS=second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt${symbolizer}")
    else()
        if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
            message(FATAL_ERROR "the realtime tree needs clang 20 or later (clang++-22); this is "
                                "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
        endif()
        # The sanitizer checks what runs; the function-effect analysis checks
        # every path of the marked code, including those no test takes.
        set(QUIVRA_SANITIZE -fsanitize=realtime -Wfunction-effects)
        set(QUIVRA_TEST_ENVIRONMENT "RTSAN_OPTIONS=halt_on_error=1${symbolizer}")
    endif()
elseif(NOT QUIVRA_TREE STREQUAL "release")
    message(FATAL_ERROR "QUIVRA_TREE must be debug, release, thread, realtime or fuzz, not '${QUIVRA_TREE}'")
endif()

# Warnings are errors in every tree, for the developer as for CI: the same
# flags let CI's clone reuse the developer's compiler cache, and a warning
# never waits for someone to read it. Outside headers (GoogleTest, Debian's
# libraries) come in as system headers, whose warnings are not shown.
option(QUIVRA_WERROR "Treat compiler warnings as errors" ON)
add_compile_options(-Wall -Wextra)
if(QUIVRA_WERROR)
    add_compile_options(-Werror)
    if(QUIVRA_TREE STREQUAL "realtime")
        # Named as well, so that no -Wno-error elsewhere lets a marked
        # function that calls one not marked through.
        add_compile_options(-Werror=function-effects)
    endif()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang warns about deprecated calls inside libstdc++ 12's own stable_sort.
    add_compile_options(-Wno-deprecated-declarations)
endif()
# Test code (test programs, test-support libraries, fixtures, the fuzz
# replays and the seed writer; targets with QUIVRA_TEST_CODE set, see
# quivra_test_code) compiles at -O0 in the debug and the sanitizer trees, with
# the same sanitizers: optimising test bodies buys nothing, and -O0 compiles
# a test batch in about half the time. The fuzz tree keeps -O1 everywhere:
# there the harnesses' speed is the point.
set(QUIVRA_TEST_OPTIMISATION -O0)
if(QUIVRA_TREE STREQUAL "fuzz")
    set(QUIVRA_TEST_OPTIMISATION -O1)
endif()
# Library code compiles at -O1 in the debug tree (and the fuzz tree, where the
# harnesses' speed is the point): every test program and every program a
# screen test starts runs through it, and the sanitizers check every access
# that -O1 keeps. With an empty compiler cache the debug tree's libraries
# took 600 CPU-s to compile at -O1 against 197 at -O0, once; its tests then
# took a third less processor time (the same ten shards, one level after
# the other on a machine loaded alike: 179 CPU-s against 269; the whole
# tree 677 against 858). The thread
# and realtime trees build only what a few programs link and keep -O0 there
# (what RealtimeSanitizer and the function-effect analysis check does not
# depend on optimisation), but for the hot libraries below.
set(QUIVRA_LIBRARY_OPTIMISATION -O0)
if(QUIVRA_TREE STREQUAL "fuzz" OR QUIVRA_TREE STREQUAL "debug")
    set(QUIVRA_LIBRARY_OPTIMISATION -O1)
endif()
# The libraries every test runs through (targets with QUIVRA_HOT_CODE set,
# see quivra_hot_code) compile at -O1 in those two trees as well: the object
# model's dependents, containers and strings at -O0 make each small function
# and each iterator step of the standard containers a call, which every
# notice, value and object of every test pays.
set(QUIVRA_HOT_OPTIMISATION -O1)
# The sanitizer reports need file and line of each frame, which line tables
# give: they cost less to write and to link than full debug information (a
# sixth of a library file's compile with g++, and smaller programs to link).
# Test code carries line tables as well (full information costs a tenth of
# an unoptimised test batch's compile); configure with
# -DQUIVRA_TEST_DEBUG_INFO=-g to step through tests with their variables, and
# with -DQUIVRA_LIBRARY_DEBUG_INFO=-g to debug into the libraries.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(line_tables -g1)
else()
    set(line_tables -gline-tables-only)
endif()
set(QUIVRA_LIBRARY_DEBUG_INFO ${line_tables} CACHE STRING "Debug information of library code (-g for full)")
set(test_debug_info ${line_tables})
if(QUIVRA_TREE STREQUAL "fuzz")
    set(test_debug_info -g)
endif()
set(QUIVRA_TEST_DEBUG_INFO ${test_debug_info} CACHE STRING "Debug information of test code (-g for full)")
set(test_debug_info ${QUIVRA_TEST_DEBUG_INFO})
set(is_test_code "$<BOOL:$<TARGET_PROPERTY:QUIVRA_TEST_CODE>>")
set(is_hot_code "$<BOOL:$<TARGET_PROPERTY:QUIVRA_HOT_CODE>>")
if(QUIVRA_TREE STREQUAL "release")
    add_compile_options(-O2)
else()
    set(library_optimisation "$<IF:${is_hot_code},${QUIVRA_HOT_OPTIMISATION},${QUIVRA_LIBRARY_OPTIMISATION}>")
    add_compile_options("$<IF:${is_test_code},${QUIVRA_TEST_OPTIMISATION},${library_optimisation}>"
        "$<IF:${is_test_code},${test_debug_info},${QUIVRA_LIBRARY_DEBUG_INFO}>" ${QUIVRA_SANITIZE})
    if(QUIVRA_TREE STREQUAL "debug")
        # Unoptimised test code checks each memory access through a call into
        # the AddressSanitizer runtime rather than inline: the same checks,
        # with a tenth less to compile. Library code, where the tests spend
        # their time, keeps the inline checks.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            add_compile_options("$<${is_test_code}:--param=asan-instrumentation-with-call-threshold=0>")
        else()
            add_compile_options("$<${is_test_code}:SHELL:-mllvm -asan-instrumentation-with-call-threshold=0>")
        endif()
    endif()
    if(QUIVRA_TREE STREQUAL "fuzz")
        # The harnesses add -fsanitize=fuzzer, which brings libFuzzer's main.
        add_link_options(-fsanitize=address,undefined)
    else()
        add_link_options(${QUIVRA_SANITIZE})
    endif()
endif()

# lld links the large sanitized programs in a third of the processor time of
# the default linker; clang finds its own version's, g++ the one on the path.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUIVRA_HAVE_LLD)
if(QUIVRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
