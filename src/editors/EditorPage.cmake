# The syntax editor's page library: jQuery 2.1.1 and ACE 1.2.8 (core, extensions, keybindings,
# modes with our IDE-script mode after "xml", themes, workers) joined into one script at build
# time from the pinned npm packages and carried in the program's resources.

set(QS_ACE_DIR ${QS_NODE_MODULES}/ace-builds)
file(READ ${QS_ACE_DIR}/package.json QS_ACE_PACKAGE)
string(JSON QS_ACE_VERSION GET "${QS_ACE_PACKAGE}" version)
if(NOT QS_ACE_VERSION STREQUAL "1.2.8")
  message(FATAL_ERROR "The syntax editor needs ace-builds 1.2.8 in ${QS_ACE_DIR}, found ${QS_ACE_VERSION}")
endif()

set(QS_EDITOR_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/editor-library/EditorLibrary.js)
set(QS_EDITOR_ASSEMBLER ${CMAKE_CURRENT_SOURCE_DIR}/AssembleEditorLibrary.cmake)
set(QS_ZAZO_MODE ${CMAKE_CURRENT_SOURCE_DIR}/mode-zazo.js)
file(GLOB QS_ACE_INPUTS CONFIGURE_DEPENDS ${QS_ACE_DIR}/src/ace.js ${QS_ACE_DIR}/src-min/*.js)
add_custom_command(
  OUTPUT ${QS_EDITOR_LIBRARY}
  COMMAND ${CMAKE_COMMAND} -DACE_DIR=${QS_ACE_DIR} -DJQUERY_FILE=${QS_NODE_MODULES}/jquery/dist/jquery.min.js
          -DZAZO_MODE=${QS_ZAZO_MODE} -DOUTPUT=${QS_EDITOR_LIBRARY} -P ${QS_EDITOR_ASSEMBLER}
  DEPENDS ${QS_EDITOR_ASSEMBLER} ${QS_ZAZO_MODE} ${QS_ACE_INPUTS} ${QS_NODE_MODULES}/jquery/dist/jquery.min.js
  COMMENT "Assembling the syntax editor's page library"
  VERBATIM)
set_source_files_properties(${QS_EDITOR_LIBRARY} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS EditorLibrary.js)
qt_add_resources(qs_editors qs_editor_library PREFIX /editors FILES ${QS_EDITOR_LIBRARY})
