# `cmake --install`: the program, its desktop entry, the file type of project documents and the
# icon, each where the desktop looks for it under the prefix.
include(GNUInstallDirs)
set(QS_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})
install(TARGETS quillstack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quillstack)
install(FILES ${QS_DESKTOP_DIR}/com.vovura.quillstack.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quillstack)
install(FILES ${QS_DESKTOP_DIR}/com.vovura.quillstack.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT quillstack)
install(FILES ${QS_DESKTOP_DIR}/com.vovura.quillstack.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quillstack)
install(CODE "set(QS_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")" COMPONENT quillstack)
install(SCRIPT ${QS_DESKTOP_DIR}/RefreshDesktopCaches.cmake COMPONENT quillstack)
