# Every library is a CMake OBJECT library so that static registration objects
# (class records, interface identifiers, components) are never dropped by the
# linker. Object files of an object library are only linked into targets that
# name it directly, so each library records the closure of what it needs and
# executables link that closure.

set(QUIVRA_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/frame/source ${PROJECT_SOURCE_DIR}/tessel/source)

# Test processes per test program unless the program says otherwise: few
# enough that sanitizer start-up stays a small part of the test time, enough
# that the longest shard does not hold up the run.
set(QUIVRA_TEST_SHARDS 2 CACHE STRING "Default number of ctest shards of a test program")

# Test files compile in batches of up to this many files of one folder: a
# batch is one compiler run, so the headers, GoogleTest's templates and the
# inline code the files share are compiled once per batch instead of once per
# file. 1 compiles every file on its own, which also shows a file that
# compiles only thanks to the includes of an earlier one in its batch.
# Library files likewise: most of a library file's compile is the headers it
# shares with the files beside it. In the release tree, with the standard
# headers precompiled, batches of 16 files of a library in path order across
# its folders built the program in 809 CPU-s against 860 for batches of 8 of
# one folder (from nothing, cache off; 32 gave no more, 64 gave 732). After a
# change to one file its batch recompiles in 8-12 s against 3-7 s.
# Test batches of one folder larger than 12 compiled slower, with g++ and
# with clang alike; the clang trees' batches, taken across folders, are 48
# files: the debug tree's test code took about 1,070 CPU-s to compile at 24
# against 1,275 at 12, and at 48 it took 1,333 CPU-s against 1,440 at 24 in
# one tree (7.5 % less; 96 files was no better than 48 in a trial).
# In the debug and sanitizer trees library code compiles unoptimised, so the
# headers are most of a library batch there: their batches take the files of
# a library in path order across its folders, 64 in the debug tree (a sixth
# less processor time than 32; after a change to one file, its batch of 64
# recompiles and the test program relinks in about 20 s on a busy machine)
# and 128 in the trees nobody edits in (thread, realtime, fuzz), built whole
# (the realtime tree's libraries took a fifth less processor time than at 64).
set(test_batch 12)
if(NOT QUIVRA_TREE STREQUAL "release")
    set(test_batch 48)
endif()
set(batch_across ON)
if(QUIVRA_EXTRA_TREE)
    set(library_batch 128)
elseif(QUIVRA_TREE STREQUAL "release")
    set(library_batch 16)
else()
    set(library_batch 64)
endif()
set(QUIVRA_UNITY_BATCH ${test_batch} CACHE STRING "Test files compiled together in one batch (1: each on its own)")
set(QUIVRA_LIBRARY_BATCH ${library_batch} CACHE STRING
    "Library files compiled together in one batch (1: each on its own)")
option(QUIVRA_BATCH_ACROSS_FOLDERS "Library batches take a library's files in path order across its folders"
    ${batch_across})
# Test programs of the clang trees likewise (a quarter less to compile).
set(test_across OFF)
if(NOT QUIVRA_TREE STREQUAL "release")
    set(test_across ON)
endif()
option(QUIVRA_TEST_BATCH_ACROSS_FOLDERS "Test batches take a program's files in path order across its folders"
    ${test_across})

# Precompiled headers: the standard headers most files include, and GoogleTest
# for test programs, made once per target that compiles enough units to repay
# it. Each target makes its own, with its own flags and definitions, which a
# precompiled header must match. Only outside headers: a file still includes
# what it uses of our own, and OFF shows a file that compiles only thanks to
# them.
# - g++: every such target; they take a quarter of a library batch's compile,
#   and of an unoptimised test batch's.
# - clang: likewise; they cut a test batch's compile and an unoptimised
#   library batch's by a fifth. A clang precompiled header names the files and
#   definitions it was made from by absolute paths, so the compiler cache stays
#   out of those targets: from the cache, another clone would get a header that
#   names the first clone's files, which clang then refuses.
option(QUIVRA_PRECOMPILED_HEADERS "Precompile the standard headers of large targets" ON)
set(QUIVRA_PCH_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <limits>
    <memory> <mutex> <string> <string_view> <utility> <vector>)
# Test programs add GoogleTest and what tests include most beside it.
set(QUIVRA_TEST_PCH_HEADERS <gtest/gtest.h> ${QUIVRA_PCH_HEADERS} <chrono> <filesystem> <fstream> <map> <optional>
    <set> <sstream> <thread>)
# Units (batches and files on their own) below which a target parses its
# headers as they come. A test program's units are large batches that all
# parse GoogleTest, so two already repay its header (a test program of two
# batches compiled in 37 CPU-s with it against 44 without; one of three in 97
# against 100 to 103).
set(QUIVRA_PCH_MIN_UNITS 4)
set(QUIVRA_TEST_PCH_MIN_UNITS 2)

# quivra_precompile(name min_units headers...)
function(quivra_precompile name min_units)
    if(NOT QUIVRA_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
        return()
    endif()
    get_target_property(sources ${name} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources units)
    if(units GREATER_EQUAL min_units)
        target_precompile_headers(${name} PRIVATE ${ARGN})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER "")
        endif()
    endif()
endfunction()

# Marks targets as test code, which compiles for speed of compiling (see
# QUIVRA_TEST_OPTIMISATION in QuivraTree.cmake).
function(quivra_test_code)
    set_property(TARGET ${ARGN} PROPERTY QUIVRA_TEST_CODE ON)
endfunction()

# Marks libraries that every test runs through, which compile at -O1 in the
# thread and realtime trees as every library does in the debug tree (see
# QUIVRA_HOT_OPTIMISATION in QuivraTree.cmake).
function(quivra_hot_code)
    set_property(TARGET ${ARGN} PROPERTY QUIVRA_HOT_CODE ON)
endfunction()

# quivra_library(name DIR folder DEPS libs... SYSTEM_LIBS libs...)
# Sources are every .cpp below DIR. In the sanitizer trees a library is built
# only when a test program there links it. A library named testsupport or
# *_testsupport is test code.
function(quivra_library name)
    cmake_parse_arguments(Q "" "DIR" "DEPS;SYSTEM_LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${Q_DIR}/*.cpp)
    if(sources)
        quivra_batch_sources(${name} sources ${QUIVRA_LIBRARY_BATCH} ${QUIVRA_BATCH_ACROSS_FOLDERS} ${sources})
        if(QUIVRA_EXTRA_TREE)
            add_library(${name} OBJECT EXCLUDE_FROM_ALL ${sources})
        else()
            add_library(${name} OBJECT ${sources})
        endif()
        target_include_directories(${name} PUBLIC ${QUIVRA_INCLUDE_DIRS})
        target_link_libraries(${name} PUBLIC ${Q_DEPS} ${Q_SYSTEM_LIBS})
        quivra_batch_options(${name} ${QUIVRA_LIBRARY_BATCH})
        quivra_precompile(${name} ${QUIVRA_PCH_MIN_UNITS} ${QUIVRA_PCH_HEADERS})
        if(name MATCHES "(^|_)testsupport$")
            quivra_test_code(${name})
        endif()
    else()
        # Header-only so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${QUIVRA_INCLUDE_DIRS})
        target_link_libraries(${name} INTERFACE ${Q_DEPS} ${Q_SYSTEM_LIBS})
    endif()
    set(closure ${name})
    foreach(dep ${Q_DEPS})
        get_property(dep_closure GLOBAL PROPERTY QUIVRA_CLOSURE_${dep})
        list(APPEND closure ${dep_closure})
    endforeach()
    list(REMOVE_DUPLICATES closure)
    set_property(GLOBAL PROPERTY QUIVRA_CLOSURE_${name} ${closure})
endfunction()

# Links the object files of the given libraries and of all they depend on.
function(quivra_link target)
    set(all)
    foreach(lib ${ARGN})
        get_property(closure GLOBAL PROPERTY QUIVRA_CLOSURE_${lib})
        list(APPEND all ${closure})
    endforeach()
    list(REMOVE_DUPLICATES all)
    target_link_libraries(${target} PRIVATE ${all})
endfunction()

# quivra_tests(name DIR folder LIBS libs... [PATTERN glob] [SHARDS n] [COST seconds]
#              [JACK filters... [JACK_SHARDS n]] [THREAD [parts...]] [REALTIME [parts...]])
#
# One GoogleTest program for a library, made of every *_test.cpp (or the
# files that PATTERN names: the X11 tests are *_x11test.cpp) below DIR and
# linked with the test-support library. CTest runs it as SHARDS processes
# (GoogleTest's own sharding), so many tests share a process and no test may
# depend on running alone in one.
#
# COST is about the seconds one shard takes. ctest starts the costliest
# tests first; once a tree has run its tests it takes their times from the
# last run, but a fresh tree has none, and would start the long shards of the
# programs declared last when the short ones are done.
#
# JACK names the tests (GoogleTest filters) that start a JACK server, which
# only one process on the machine runs at a time (testsupport/jackserver.h):
# in shards side by side they wait for each other's servers, so a shard
# holding a few of them took minutes with its processors idle. They run as
# JACK_SHARDS (2) entries of their own, <program>/jack<i>of<n>, which ctest
# runs one at a time and before the rest (twice the program's cost); the
# SHARDS entries run the other tests.
#
# THREAD and REALTIME ask for the program in the ThreadSanitizer and the
# realtime trees as well. Alone, the keyword takes the whole program; followed
# by parts (folders or *_test.cpp files relative to DIR) it takes only those,
# so a large program pays in the extra tree only for the tests that need it.
function(quivra_tests name)
    cmake_parse_arguments(Q "" "DIR;SHARDS;PATTERN;COST;JACK_SHARDS" "LIBS;THREAD;REALTIME;JACK" ${ARGN})
    if(NOT Q_PATTERN)
        set(Q_PATTERN *_test.cpp)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${Q_DIR}/${Q_PATTERN})
    if(NOT sources)
        return()
    endif()

    # The sanitizer trees this program asks for, and in such a tree the parts
    # it asks to have built there.
    set(asked)
    foreach(keyword THREAD REALTIME)
        if(DEFINED Q_${keyword} OR ${keyword} IN_LIST Q_KEYWORDS_MISSING_VALUES)
            string(TOLOWER ${keyword} tree)
            list(APPEND asked ${tree})
            set_property(GLOBAL APPEND PROPERTY QUIVRA_WANTED_TREES ${tree})
            if(QUIVRA_TREE STREQUAL tree AND Q_${keyword})
                set(parts)
                foreach(part ${Q_${keyword}})
                    if(IS_DIRECTORY ${Q_DIR}/${part})
                        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${Q_DIR}/${part}/*_test.cpp)
                        list(APPEND parts ${found})
                    elseif(EXISTS ${Q_DIR}/${part})
                        list(APPEND parts ${Q_DIR}/${part})
                    else()
                        message(FATAL_ERROR "${name}: no test part ${part} below ${Q_DIR}")
                    endif()
                endforeach()
                set(sources ${parts})
            endif()
        endif()
    endforeach()
    if(QUIVRA_EXTRA_TREE AND NOT QUIVRA_TREE IN_LIST asked)
        return()
    endif()

    quivra_batch_sources(${name} sources ${QUIVRA_UNITY_BATCH} ${QUIVRA_TEST_BATCH_ACROSS_FOLDERS} ${sources})
    if(QUIVRA_TREE STREQUAL "release")
        add_executable(${name} EXCLUDE_FROM_ALL ${sources})
    else()
        add_executable(${name} ${sources})
    endif()
    quivra_test_code(${name})
    quivra_batch_options(${name} ${QUIVRA_UNITY_BATCH})
    quivra_precompile(${name} ${QUIVRA_TEST_PCH_MIN_UNITS} ${QUIVRA_TEST_PCH_HEADERS})
    # What the test-support library needs (an object library carries no
    # objects of its dependencies by itself).
    quivra_link(${name} ${Q_LIBS} platform_files platform_imageio platform_threads)
    # A position-independent program applies millions of relocations at
    # every start, which each shard pays again.
    target_link_options(${name} PRIVATE -no-pie)
    target_include_directories(${name} PRIVATE ${Q_DIR})
    target_link_libraries(${name} PRIVATE testsupport GTest::gtest GTest::gtest_main Threads::Threads)
    if(NOT QUIVRA_TREE STREQUAL "release")
        if(NOT Q_SHARDS)
            set(Q_SHARDS ${QUIVRA_TEST_SHARDS})
        endif()
        if(Q_JACK)
            if(NOT Q_JACK_SHARDS)
                set(Q_JACK_SHARDS 2)
            endif()
            list(JOIN Q_JACK ":" jack_filter)
            # Above the other shards' cost, so that the one-at-a-time chain starts first.
            set(jack_cost 200)
            if(Q_COST)
                math(EXPR jack_cost "${Q_COST} * 2")
            endif()
            quivra_add_shards(${name} ${Q_JACK_SHARDS} ${CMAKE_CURRENT_BINARY_DIR} COST ${jack_cost} KIND jack
                FILTER "${jack_filter}" LOCK quivra-jackd)
            quivra_add_shards(${name} ${Q_SHARDS} ${CMAKE_CURRENT_BINARY_DIR} COST "${Q_COST}" FILTER "-${jack_filter}")
        else()
            quivra_add_shards(${name} ${Q_SHARDS} ${CMAKE_CURRENT_BINARY_DIR} COST "${Q_COST}")
        endif()
    endif()
endfunction()

# The options a target needs whose files compile in batches of `size`.
function(quivra_batch_options name size)
    if(size GREATER 1 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ takes a type of an anonymous namespace in an included file for
        # one in a header; in a batch every file is included.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# Sets `out` to batch files that include the given files, up to `size` files
# of one folder each, so that adding a file changes only its folder's
# batches; with `across`, up to `size` files of the target in path order
# (file-local names must then differ across the target's folders). A file whose source property SKIP_UNITY_BUILD_INCLUDE is set (in
# the directory that makes the target) compiles on its own: one whose
# file-local names or macros clash with a neighbour's. The batch files name
# the files by their path from the top folder, which reads the same in every
# clone: the compiler cache shares them.
function(quivra_batch_sources name out size across)
    set(sources ${ARGN})
    if(NOT size GREATER 1)
        set(${out} ${sources} PARENT_SCOPE)
        return()
    endif()
    list(SORT sources)
    set(folders)
    set(alone)
    foreach(source ${sources})
        get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUDE)
        if(skip)
            list(APPEND alone ${source})
            continue()
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        get_filename_component(folder ${relative} DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" key)
        list(APPEND folders ${key})
        list(APPEND files_${key} ${relative})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    if(across)
        # One run of files in path order, so a batch still holds neighbours.
        set(all)
        foreach(key ${folders})
            list(APPEND all ${files_${key}})
        endforeach()
        set(folders ${name})
        set(files_${name} ${all})
    endif()
    set(batches)
    file(GLOB stale ${CMAKE_CURRENT_BINARY_DIR}/${name}.batches/*.cpp)
    foreach(key ${folders})
        # Batches of even size: a folder of 9 files makes three of 3.
        list(LENGTH files_${key} total)
        math(EXPR parts "(${total} + ${size} - 1) / ${size}")
        math(EXPR size_here "(${total} + ${parts} - 1) / ${parts}")
        set(index 0)
        foreach(relative ${files_${key}})
            math(EXPR part "${index} / ${size_here}")
            string(APPEND content_${key}_${part} "#include \"${relative}\"\n")
            math(EXPR index "${index} + 1")
        endforeach()
        math(EXPR last "${parts} - 1")
        foreach(part RANGE ${last})
            set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}.batches/${key}_${part}.cpp)
            file(CONFIGURE OUTPUT ${batch}
                CONTENT "// Files compiled together (see quivra_batch_sources).\n${content_${key}_${part}}")
            list(APPEND batches ${batch})
        endforeach()
    endforeach()
    list(REMOVE_ITEM stale ${batches})
    if(stale)
        file(REMOVE ${stale})
    endif()
    set(${out} ${batches} ${alone} PARENT_SCOPE)
endfunction()

# Registers `count` ctest entries "<program>/<index>of<count>", each running
# one GoogleTest shard of the program in `folder`. Each shard has settings,
# data and cache folders of its own in the build tree, so that no test writes
# into the user's home and parallel shards share no files. A shard's COST
# (its seconds, roughly) orders a fresh tree's first run.
# The entries may be "<program>/<KIND><index>of<count>", shard only the tests a
# GoogleTest FILTER names, and hold a ctest RESOURCE_LOCK.
#   quivra_add_shards(name count folder [COST seconds] [KIND text] [FILTER filter] [LOCK resource])
function(quivra_add_shards name count folder)
    cmake_parse_arguments(Q "" "COST;KIND;FILTER;LOCK" "" ${ARGN})
    set(cost "${Q_COST}")
    set(kind "${Q_KIND}")
    set(lock "${Q_LOCK}")
    set(arguments)
    if(Q_FILTER)
        set(arguments "--gtest_filter=${Q_FILTER}")
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(test "${name}/${kind}${number}of${count}")
        set(home "${CMAKE_BINARY_DIR}/testhome/${name}-${kind}${number}")
        add_test(NAME ${test} COMMAND ${name} ${arguments} WORKING_DIRECTORY ${folder})
        if(NOT lock STREQUAL "")
            set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${lock})
        endif()
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;${QUIVRA_TEST_ENVIRONMENT}")
        if(NOT cost STREQUAL "")
            set_tests_properties(${test} PROPERTIES COST ${cost})
        endif()
    endforeach()
endfunction()

# Fixture targets a test program needs at run time (modules it loads,
# bundles): built with the program, and only where the program is built.
function(quivra_test_fixtures program)
    foreach(fixture ${ARGN})
        set_target_properties(${fixture} PROPERTIES EXCLUDE_FROM_ALL ON QUIVRA_TEST_CODE ON)
        if(TARGET ${program})
            add_dependencies(${program} ${fixture})
        endif()
    endforeach()
endfunction()

# Written by every tree: the sanitizer trees some test program asks for, so
# that `./dev test` configures, builds and runs exactly those.
function(quivra_write_wanted_trees)
    get_property(trees GLOBAL PROPERTY QUIVRA_WANTED_TREES)
    if(trees)
        list(REMOVE_DUPLICATES trees)
        list(SORT trees)
    endif()
    string(REPLACE ";" " " trees "${trees}")
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quivra-trees.txt CONTENT "${trees}\n")
endfunction()
