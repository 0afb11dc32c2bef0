# One static library per layer, made of every .cpp in the layer's folder, so that a new
# source file joins its layer without touching the build files.
function(vka_layer target)
  cmake_parse_arguments(L "" "" "DEPS;DIRS" ${ARGN})
  if(NOT L_DIRS)
    set(L_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs)
  foreach(dir ${L_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${L_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
endfunction()

# One test program per tested tree: every *_test.cpp in the folder. The tests that the
# gtest filter LOCKED names hold the resource LOCK while they run (a fixed port of the
# instrument on a fixed address), so that ctest never runs two of them at once.
function(vka_tests target)
  cmake_parse_arguments(T "" "LOCKED;LOCK;GLOBALS" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${T_DEPS} vka_test_support GTest::gtest)
  # GLOBALS core or app: every test starts from the globals of those trees as they stood
  # before the first test.
  if(T_GLOBALS)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/globals/ProgramGlobals.cpp)
    if(T_GLOBALS STREQUAL "app")
      target_compile_definitions(${target} PRIVATE VKA_TEST_APP_GLOBALS)
    endif()
  endif()
  if(T_LOCKED)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${T_LOCKED}"
      PROPERTIES ${T_PROPERTIES})
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${T_LOCKED}"
      PROPERTIES ${T_PROPERTIES} RESOURCE_LOCK ${T_LOCK})
  else()
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${T_PROPERTIES})
  endif()
endfunction()
