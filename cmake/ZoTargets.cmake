# One helper per kind of target. Source lists are explicit; no globbing.

function(zo_add_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

function(_zo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# zo_add_library(name SHARED|STATIC SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Host libraries (zodata, zohost, zoserver) are shared so that the host program and the module
# it loads use one copy of their state (the session reference, the application object).
function(zo_add_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  _zo_warnings(${name})
endfunction()

# zo_add_module_part(name SOURCES ... [DEPS ...]): a static part of libprodbase.so, symbols hidden.
function(zo_add_module_part name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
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
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  _zo_warnings(${name})
endfunction()

# zo_add_test(name SOURCES ... [DEPS ...]): one GoogleTest program, its cases registered with CTest.
# Qt test programs set QT_QPA_PLATFORM=offscreen in their own main (tests/common/qt_main.cpp).
function(zo_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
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
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  _zo_warnings(${name})
endfunction()
