# Source editor: our own syntax parser, the document/view over the editor kit.
add_library(ide_editor STATIC
  ${CMAKE_CURRENT_LIST_DIR}/syntax_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_line_flags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ide_text_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ide_lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ide_doc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ide_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ide_text_buffer.h
  ${CMAKE_CURRENT_LIST_DIR}/ide_lexer.h
  ${CMAKE_CURRENT_LIST_DIR}/ide_doc.h
  ${CMAKE_CURRENT_LIST_DIR}/ide_view.h
  ${CMAKE_CURRENT_LIST_DIR}/child_frame.h)
target_include_directories(ide_editor PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(ide_editor PUBLIC QScintilla::QScintilla quenlor_platform_qt Qt6::Widgets)

quenlor_add_test(NAME ide_editor_tests GUI
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/syntax_parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editor_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editor_doc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editor_view_test.cpp
  LIBS ide_editor Qt6::Test)
