# quenlor_add_ctest(NAME name COMMAND cmd ... [ENVIRONMENT var=value ...] [SHARDS n])
# A ctest test with the project's time limit. With SHARDS, ctest runs the
# command as n tests, name_1 to name_n, each told its share through the
# variables GoogleTest reads (platform/testing/test_shard.h reads them for
# the programs that are no GoogleTest), so that a long program stays far
# inside the time limit on a busy machine.
function(quenlor_add_ctest)
  cmake_parse_arguments(C "" "NAME;SHARDS" "COMMAND;ENVIRONMENT" ${ARGN})
  if(NOT C_SHARDS OR C_SHARDS LESS 2)
    add_test(NAME ${C_NAME} COMMAND ${C_COMMAND})
    set_tests_properties(${C_NAME} PROPERTIES TIMEOUT 300)
    if(C_ENVIRONMENT)
      set_tests_properties(${C_NAME} PROPERTIES ENVIRONMENT "${C_ENVIRONMENT}")
    endif()
    return()
  endif()
  foreach(shard RANGE 1 ${C_SHARDS})
    math(EXPR index "${shard} - 1")
    set(env ${C_ENVIRONMENT} GTEST_TOTAL_SHARDS=${C_SHARDS} GTEST_SHARD_INDEX=${index})
    add_test(NAME ${C_NAME}_${shard} COMMAND ${C_COMMAND})
    set_tests_properties(${C_NAME}_${shard} PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
  endforeach()
endfunction()

# quenlor_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI] [SHARDS n])
# GUI tests link a main() that creates the QApplication first.
# Adds a GoogleTest executable run by ctest. GUI tests run on the offscreen
# platform so they never need a display. With SHARDS, each of the n tests
# runs its share of the GoogleTest cases.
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
  quenlor_add_ctest(NAME ${T_NAME} COMMAND ${T_NAME} ENVIRONMENT ${env} SHARDS ${T_SHARDS})
endfunction()

# quenlor_add_fuzz_target(NAME name SOURCES a.cpp ... LIBS lib ... CORPUS dir [SHARDS n])
# A libFuzzer target: the sources define LLVMFuzzerTestOneInput. In the fuzz
# preset (clang, QUENLOR_FUZZ) it becomes the fuzzer `name`, run by hand with
# the corpus folder as its first argument. In builds with tests it is linked
# with a replay main instead, and ctest runs every file of the committed corpus
# through it as `name_corpus` (with SHARDS, each of its n tests a share of
# the files), so inputs once found stay fixed.
function(quenlor_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS;SHARDS" "SOURCES;LIBS" ${ARGN})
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
    quenlor_add_ctest(NAME ${F_NAME}_corpus COMMAND ${F_NAME}_replay ${F_CORPUS} SHARDS ${F_SHARDS})
  endif()
endfunction()
