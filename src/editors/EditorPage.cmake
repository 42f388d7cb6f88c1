# The syntax editor's page library: jQuery 2.1.1 and ACE 1.2.8 (core, extensions, keybindings,
# modes with our IDE-script mode after "xml", themes, workers) joined into one script at build
# time from the pinned npm packages and carried in the program's resources. Every part is ACE's
# minified build, and module definitions that repeat an earlier one exactly are left out: the page
# has less to read and parse each time an editor opens.

set(QS_ACE_DIR ${QS_NODE_MODULES}/ace-builds)
file(READ ${QS_ACE_DIR}/package.json QS_ACE_PACKAGE)
string(JSON QS_ACE_VERSION GET "${QS_ACE_PACKAGE}" version)
if(NOT QS_ACE_VERSION STREQUAL "1.2.8")
  message(FATAL_ERROR "The syntax editor needs ace-builds 1.2.8 in ${QS_ACE_DIR}, found ${QS_ACE_VERSION}")
endif()

find_program(QS_NODE node REQUIRED)
set(QS_EDITOR_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/editor-library/EditorLibrary.js)
set(QS_EDITOR_ASSEMBLER ${CMAKE_CURRENT_SOURCE_DIR}/AssembleEditorLibrary.cmake)
set(QS_EDITOR_MODULE_DROPPER ${CMAKE_CURRENT_SOURCE_DIR}/DropRepeatedModules.js)
set(QS_ZAZO_MODE ${CMAKE_CURRENT_SOURCE_DIR}/mode-zazo.js)
set(QS_JQUERY_FILE ${QS_NODE_MODULES}/jquery/dist/jquery.min.js)
file(GLOB QS_ACE_INPUTS CONFIGURE_DEPENDS ${QS_ACE_DIR}/src/ace.js ${QS_ACE_DIR}/src-min/*.js)
add_custom_command(
  OUTPUT ${QS_EDITOR_LIBRARY}
  COMMAND ${CMAKE_COMMAND} -DACE_DIR=${QS_ACE_DIR} -DJQUERY_FILE=${QS_JQUERY_FILE} -DZAZO_MODE=${QS_ZAZO_MODE}
          -DCORE=src-min -DNODE=${QS_NODE} -DDROP_SCRIPT=${QS_EDITOR_MODULE_DROPPER}
          -DOUTPUT=${QS_EDITOR_LIBRARY} -P ${QS_EDITOR_ASSEMBLER}
  DEPENDS ${QS_EDITOR_ASSEMBLER} ${QS_EDITOR_MODULE_DROPPER} ${QS_ZAZO_MODE} ${QS_ACE_INPUTS} ${QS_JQUERY_FILE}
  COMMENT "Assembling the syntax editor's page library"
  VERBATIM)

# The library as the program carried it before (ACE's unminified core, every packaged file whole):
# the editor benchmark's reference, never part of the program.
set(QS_EDITOR_LIBRARY_REFERENCE ${CMAKE_CURRENT_BINARY_DIR}/editor-library/EditorLibrary-reference.js)
add_custom_command(
  OUTPUT ${QS_EDITOR_LIBRARY_REFERENCE}
  COMMAND ${CMAKE_COMMAND} -DACE_DIR=${QS_ACE_DIR} -DJQUERY_FILE=${QS_JQUERY_FILE} -DZAZO_MODE=${QS_ZAZO_MODE}
          -DCORE=src -DOUTPUT=${QS_EDITOR_LIBRARY_REFERENCE} -P ${QS_EDITOR_ASSEMBLER}
  DEPENDS ${QS_EDITOR_ASSEMBLER} ${QS_ZAZO_MODE} ${QS_ACE_INPUTS} ${QS_JQUERY_FILE}
  COMMENT "Assembling the syntax editor's reference page library"
  VERBATIM)
add_custom_target(qs_editor_library_reference DEPENDS ${QS_EDITOR_LIBRARY_REFERENCE})
set_property(GLOBAL PROPERTY QS_EDITOR_LIBRARY_REFERENCE ${QS_EDITOR_LIBRARY_REFERENCE})
set_source_files_properties(${QS_EDITOR_LIBRARY} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS EditorLibrary.js)
qt_add_resources(qs_editors qs_editor_library PREFIX /editors FILES ${QS_EDITOR_LIBRARY})
