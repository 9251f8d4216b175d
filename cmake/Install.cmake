# What `cmake --install` puts under the prefix, laid out as the freedesktop.org
# standards expect, so that `--prefix ~/.local` gives a desktop user a menu
# entry with its icon, and software centres find the AppStream metainfo.
include(GNUInstallDirs)

set(quorix_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS quorix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A per-user install keeps the example beside the executable, where a portable quorix.ini would
# stand; the Debian package puts it where Debian keeps examples.
set(QUORIX_EXAMPLE_DIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the example INI file is installed")
install(FILES ${PROJECT_SOURCE_DIR}/resources/quorix.ini.example
    DESTINATION ${QUORIX_EXAMPLE_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/resources/man/quorix.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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

# systemd user units for a machine without a desktop: one watcher, and a template for several.
# share/systemd/user is where a user manager finds units below ~/.local; the Debian package puts
# them in /usr/lib/systemd/user. Their ExecStart names the installed executable, so the units are
# made at install time, when the prefix given to `cmake --install` is known; a "%" in that path is
# doubled, as systemd reads it as a specifier otherwise.
set(QUORIX_USER_UNIT_DIR ${CMAKE_INSTALL_DATADIR}/systemd/user CACHE STRING
    "Where the systemd user units are installed")
install(CODE "
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
        set(QUORIX_EXECUTABLE \"${CMAKE_INSTALL_BINDIR}/quorix\")
    else()
        set(QUORIX_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorix\")
    endif()
    string(REPLACE \"%\" \"%%\" QUORIX_EXECUTABLE \"\${QUORIX_EXECUTABLE}\")
    if(IS_ABSOLUTE \"${QUORIX_USER_UNIT_DIR}\")
        set(unit_dir \"${QUORIX_USER_UNIT_DIR}\")
    else()
        set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/${QUORIX_USER_UNIT_DIR}\")
    endif()
    foreach(unit quorix.service quorix@.service)
        configure_file(\"${PROJECT_SOURCE_DIR}/resources/systemd/\${unit}.in\"
            \"${PROJECT_BINARY_DIR}/systemd/\${unit}\" @ONLY)
        file(INSTALL DESTINATION \"\${unit_dir}\" TYPE FILE FILES \"${PROJECT_BINARY_DIR}/systemd/\${unit}\")
    endforeach()
")
