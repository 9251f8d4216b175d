# What `cmake --install` puts under the prefix, laid out as the freedesktop.org
# standards expect, so that `--prefix ~/.local` gives a desktop user a menu
# entry with its icon, and software centres find the AppStream metainfo.
include(GNUInstallDirs)

set(quorix_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS quorix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The tool reads quorix.ini beside its executable, so the example goes there too.
install(FILES ${PROJECT_SOURCE_DIR}/resources/quorix.ini.example
    DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${quorix_desktop}/quorix.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${quorix_desktop}/io.github.quorix.quorix.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${quorix_desktop}/quorix.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128)
    install(FILES ${quorix_desktop}/quorix-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME quorix.png)
endforeach()

# A systemd user unit for a machine without a desktop. Its ExecStart names the installed
# executable, so the unit is made at install time, when the prefix given to `cmake --install`
# is known; a "%" in that path is doubled, as systemd reads it as a specifier otherwise.
install(CODE "
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
        set(QUORIX_EXECUTABLE \"${CMAKE_INSTALL_BINDIR}/quorix\")
    else()
        set(QUORIX_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorix\")
    endif()
    string(REPLACE \"%\" \"%%\" QUORIX_EXECUTABLE \"\${QUORIX_EXECUTABLE}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/resources/systemd/quorix.service.in\"
        \"${PROJECT_BINARY_DIR}/systemd/quorix.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/systemd/user\"
        TYPE FILE FILES \"${PROJECT_BINARY_DIR}/systemd/quorix.service\")
")
