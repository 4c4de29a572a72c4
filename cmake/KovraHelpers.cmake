# Small helpers shared by the build files of the tree.

# kovra_check_layers(ENGINE_DIR): the engine's layers, lowest first, and what
# each may include. A source file that includes a layer above its own stops
# the configure step with the file and the line. The walk is repeated on every
# configure, so a new include is caught at the next build.
function(kovra_check_layers engine_dir)
  set(allowed_platform platform)
  set(allowed_textlib platform textlib)
  set(allowed_interpreter platform textlib interpreter)
  set(allowed_library platform textlib interpreter library)
  set(allowed_http platform textlib http)
  set(allowed_windows platform textlib interpreter library windows)
  set(allowed_exports platform textlib interpreter library http windows exports)
  set(layers platform textlib interpreter library http windows exports)
  set(problems "")
  foreach(layer ${layers})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${engine_dir}/${layer}/*.h" "${engine_dir}/${layer}/*.cpp")
    foreach(file ${files})
      file(STRINGS "${file}" includes REGEX "^#include \"[a-z]+/")
      foreach(line ${includes})
        string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" target "${line}")
        if(target IN_LIST layers AND NOT target IN_LIST allowed_${layer})
          file(RELATIVE_PATH rel "${engine_dir}" "${file}")
          string(APPEND problems "\n  ${rel}: ${line} (${layer} may include: ${allowed_${layer}})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "A lower layer includes a higher one:${problems}")
  endif()
endfunction()

# kovra_add_test(NAME SOURCES a.cpp... LIBS lib... [ENV VAR=value...])
# One GoogleTest executable registered with CTest, each test case on its own.
function(kovra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE KOVRA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  # The list of variables must reach the ENVIRONMENT property as one value.
  string(REPLACE ";" "\\;" env "${T_ENV}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${env}")
endfunction()
