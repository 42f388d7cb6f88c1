# Runs at install time: refreshes the desktop's caches of file types, desktop entries and icons
# under the prefix, so that project files open with the program and show its icon at once. A
# staged installation (DESTDIR) leaves this to the package that it becomes; a missing tool is
# skipped, and a failure only warns.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(data "${CMAKE_INSTALL_PREFIX}/${QS_INSTALL_DATADIR}")
if(IS_ABSOLUTE "${QS_INSTALL_DATADIR}")
  set(data "${QS_INSTALL_DATADIR}")
endif()

function(qs_refresh tool)
  find_program(program ${tool} NO_CACHE)
  if(NOT program)
    message(STATUS "Not refreshed (${tool} is not installed): ${ARGN}")
    return()
  endif()
  execute_process(COMMAND ${program} ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(WARNING "${tool} failed (${result}): ${errors}")
  else()
    message(STATUS "Refreshed with ${tool}: ${ARGN}")
  endif()
endfunction()

qs_refresh(update-mime-database "${data}/mime")
qs_refresh(update-desktop-database -q "${data}/applications")
qs_refresh(gtk-update-icon-cache -q -t -f "${data}/icons/hicolor")
