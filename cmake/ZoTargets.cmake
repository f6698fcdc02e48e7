# One helper per kind of target. Source lists are explicit; no globbing. Every helper stops on
# what it does not understand: a misspelt keyword or a listed folder that is not there is an
# error, never a silently smaller build.

function(_zo_refuse_unparsed fn)
  if(ARGN)
    message(FATAL_ERROR "${fn}: unknown arguments: ${ARGN}")
  endif()
endfunction()

# zo_add_subdirectory(dir): the folder must hold a CMakeLists.txt.
function(zo_add_subdirectory dir)
  _zo_refuse_unparsed(zo_add_subdirectory ${ARGN})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "zo_add_subdirectory: ${CMAKE_CURRENT_SOURCE_DIR}/${dir} has no CMakeLists.txt")
  endif()
  add_subdirectory(${dir})
endfunction()

function(_zo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# zo_add_header_library(name HEADERS ... [DEPS ...]): header-only, an INTERFACE library.
function(zo_add_header_library name)
  cmake_parse_arguments(A "" "" "HEADERS;DEPS" ${ARGN})
  _zo_refuse_unparsed(zo_add_header_library ${A_UNPARSED_ARGUMENTS})
  add_library(${name} INTERFACE ${A_HEADERS})
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} INTERFACE ${A_DEPS})
endfunction()

# zo_add_library(name SHARED|STATIC SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Host libraries (zodata, zohost, zoserver) are shared so that the host program and the module
# it loads use one copy of their state (the session reference, the application object).
function(zo_add_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  _zo_refuse_unparsed(zo_add_library ${A_UNPARSED_ARGUMENTS})
  if(NOT kind MATCHES "^(SHARED|STATIC)$")
    message(FATAL_ERROR "zo_add_library(${name}): kind must be SHARED or STATIC, not ${kind}")
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  _zo_warnings(${name})
endfunction()

# zo_add_module_part(name SOURCES ... [DEPS ...]): a static part of libprodbase.so, symbols hidden.
function(zo_add_module_part name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _zo_refuse_unparsed(zo_add_module_part ${A_UNPARSED_ARGUMENTS})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                           AUTOMOC ON)
  _zo_warnings(${name})
endfunction()

# zo_add_app(name SOURCES ... [DEPS ...])
function(zo_add_app name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _zo_refuse_unparsed(zo_add_app ${A_UNPARSED_ARGUMENTS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  _zo_warnings(${name})
endfunction()

# zo_add_test(name SOURCES ... [DEPS ...]): one GoogleTest program, its cases registered with CTest.
# Qt test programs set QT_QPA_PLATFORM=offscreen in their own main (tests/common/qt_main.cpp).
function(zo_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _zo_refuse_unparsed(zo_add_test ${A_UNPARSED_ARGUMENTS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ZO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ZO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  _zo_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# zo_add_bench(name SOURCES ... [DEPS ...])
function(zo_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _zo_refuse_unparsed(zo_add_bench ${A_UNPARSED_ARGUMENTS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  _zo_warnings(${name})
endfunction()
