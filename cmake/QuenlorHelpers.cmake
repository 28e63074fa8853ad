# quenlor_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI] [SHARDS n])
# GUI tests link a main() that creates the QApplication first.
# Adds a GoogleTest executable run by ctest. GUI tests run on the offscreen
# platform so they never need a display. With SHARDS, ctest runs the program
# as n tests, name_1 to name_n, each with its share of the GoogleTest cases,
# so that a long program stays far inside the time limit on a busy machine.
function(quenlor_add_test)
  cmake_parse_arguments(T "GUI" "NAME;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QUENLOR_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    # GUI tests get a QApplication before the tests run.
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quenlor_gtest_qt_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(env "QUENLOR_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    return()
  endif()
  foreach(shard RANGE 1 ${T_SHARDS})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${T_NAME}_${shard} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME}_${shard} PROPERTIES TIMEOUT 300
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# quenlor_add_fuzz_target(NAME name SOURCES a.cpp ... LIBS lib ... CORPUS dir)
# A libFuzzer target: the sources define LLVMFuzzerTestOneInput. In the fuzz
# preset (clang, QUENLOR_FUZZ) it becomes the fuzzer `name`, run by hand with
# the corpus folder as its first argument. In builds with tests it is linked
# with a replay main instead, and ctest runs every file of the committed corpus
# through it as `name_corpus`, so inputs once found stay fixed.
function(quenlor_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT IS_ABSOLUTE ${F_CORPUS})
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  endif()
  if(QUENLOR_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_targets ${F_NAME})
  elseif(QUENLOR_TESTS)
    add_executable(${F_NAME}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testing/fuzz_replay_main.cpp)
    target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
    set_target_properties(${F_NAME}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME}_replay ${F_CORPUS})
    set_tests_properties(${F_NAME}_corpus PROPERTIES TIMEOUT 300)
  endif()
endfunction()
