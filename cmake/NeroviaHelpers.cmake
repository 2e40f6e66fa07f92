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

# nerovia_headers_apart(<target>): the users of target see its own headers and no others. For a
# GUI-free library that shares its folder with a GUI one (the folder would hand them the GUI
# library's headers too): links to the library's headers in a folder of their own in the build
# tree take the folder's place. Call it once the library has all its sources.
function(nerovia_headers_apart target)
    get_target_property(sources ${target} SOURCES)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/headers/${target})
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.h$")
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            get_filename_component(name ${source} NAME)
            file(CREATE_LINK ${path} ${dir}/${name} SYMBOLIC)
        endif()
    endforeach()
    # The library itself still builds from its folder.
    set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${dir})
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
