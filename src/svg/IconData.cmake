# The Material icon data: generated at build time from the pinned @material-icons/svg package into
# one compact JSON text, embedded in qs_svg as a compressed Qt resource (":/velvane/material-icons.json").

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QS_ICON_PACKAGE ${QS_NODE_MODULES}/@material-icons/svg)
set(QS_ICON_GENERATOR ${CMAKE_SOURCE_DIR}/tools/icon-data/make_icon_data.py)
set(QS_ICON_DATA_DIR ${CMAKE_CURRENT_BINARY_DIR}/icondata)
set(QS_ICON_DATA ${QS_ICON_DATA_DIR}/material-icons.json)

if(NOT EXISTS ${QS_ICON_PACKAGE}/data.json)
  message(FATAL_ERROR "The icon package is missing (${QS_ICON_PACKAGE}); run scripts/setup.sh first.")
endif()

add_custom_command(
  OUTPUT ${QS_ICON_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QS_ICON_DATA_DIR}
  COMMAND Python3::Interpreter ${QS_ICON_GENERATOR} --package ${QS_ICON_PACKAGE} --output ${QS_ICON_DATA}
  DEPENDS ${QS_ICON_GENERATOR} ${QS_ICON_PACKAGE}/data.json ${QS_ICON_PACKAGE}/package.json
  COMMENT "Generating the Material icon data"
  VERBATIM)

qt_add_resources(qs_svg qs_icon_data
  PREFIX /velvane
  BASE ${QS_ICON_DATA_DIR}
  FILES ${QS_ICON_DATA})

