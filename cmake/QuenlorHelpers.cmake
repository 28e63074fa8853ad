# quenlor_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI])
# GUI tests link a main() that creates the QApplication first.
# Adds a GoogleTest executable run by ctest. GUI tests run on the offscreen
# platform so they never need a display.
function(quenlor_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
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
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "QUENLOR_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
