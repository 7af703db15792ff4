# Every library is a CMake OBJECT library so that static registration objects
# (class records, interface identifiers, components) are never dropped by the
# linker. Object files of an object library are only linked into targets that
# name it directly, so each library records the closure of what it needs and
# executables link that closure.

set(QUIVRA_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/frame/source ${PROJECT_SOURCE_DIR}/tessel/source)

# quivra_library(name DIR folder DEPS libs... SYSTEM_LIBS libs...)
# Sources are every .cpp below DIR.
function(quivra_library name)
    cmake_parse_arguments(Q "" "DIR" "DEPS;SYSTEM_LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${Q_DIR}/*.cpp)
    if(sources)
        add_library(${name} OBJECT ${sources})
        target_include_directories(${name} PUBLIC ${QUIVRA_INCLUDE_DIRS})
        target_link_libraries(${name} PUBLIC ${Q_DEPS} ${Q_SYSTEM_LIBS})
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

# quivra_tests(name DIR folder LIBS libs...): one GoogleTest program for a
# library, made of every *_test.cpp below DIR.
function(quivra_tests name)
    cmake_parse_arguments(Q "" "DIR" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${Q_DIR}/*_test.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    quivra_link(${name} ${Q_LIBS})
    target_include_directories(${name} PRIVATE ${Q_DIR})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
