# nerovia_add_library(<target> ALIAS <Alias>): one static library per source folder,
# whose headers are included by their file name.
function(nerovia_add_library target)
    cmake_parse_arguments(ARG "" "ALIAS" "" ${ARGN})
    add_library(${target} STATIC)
    if(ARG_ALIAS)
        add_library(Nerovia::${ARG_ALIAS} ALIAS ${target})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# nerovia_add_test(<name> SOURCES ... LIBRARIES ... [LABELS ...] [ENVIRONMENT ...]):
# a Qt Test program registered with CTest. Widget tests run offscreen.
function(nerovia_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    # Tests that build network namespaces and veth links run one at a time: interface names
    # are made in the machine's own namespace first, and privileged ports are shared.
    if("netns" IN_LIST ARG_LABELS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK netns)
    endif()
endfunction()
