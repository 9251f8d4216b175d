# Installs the build tree into an empty prefix and checks that everything a
# desktop user needs lands where the freedesktop.org layout expects it.
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch directory> -DVERSION=<project version>
#         -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.22)

foreach(var BUILD_DIR PREFIX VERSION)
    if(NOT ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

# The layout below the prefix that GNUInstallDirs gives on Debian (bin/, share/).
set(expected
    bin/quorix
    bin/quorix.ini.example
    share/applications/quorix.desktop
    share/metainfo/io.github.quorix.quorix.metainfo.xml
    share/icons/hicolor/scalable/apps/quorix.svg
    share/icons/hicolor/48x48/apps/quorix.png
    share/icons/hicolor/128x128/apps/quorix.png
    share/man/man1/quorix.1
    share/systemd/user/quorix.service
    share/systemd/user/quorix@.service)

set(missing "")
foreach(file IN LISTS expected)
    if(NOT EXISTS ${PREFIX}/${file})
        list(APPEND missing ${file})
    endif()
endforeach()
if(missing)
    file(GLOB_RECURSE landed RELATIVE ${PREFIX} ${PREFIX}/*)
    message(FATAL_ERROR "Not installed: ${missing}\nInstalled: ${landed}")
endif()

# A PNG keeps its width and height as 32-bit big-endian numbers at byte 16, so
# an icon put into the folder of the other size shows here.
foreach(size 48 128)
    set(png ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/quorix.png)
    file(READ ${png} header HEX OFFSET 16 LIMIT 8)
    string(SUBSTRING ${header} 0 8 width_hex)
    string(SUBSTRING ${header} 8 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${png} is ${width}x${height}, expected ${size}x${size}")
    endif()
endforeach()

# The desktop entry and the metainfo name the installed executable and icon.
file(STRINGS ${PREFIX}/share/applications/quorix.desktop entry)
foreach(line "Exec=quorix" "Icon=quorix")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "quorix.desktop lacks the line ${line}")
    endif()
endforeach()
file(READ ${PREFIX}/share/metainfo/io.github.quorix.quorix.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">quorix.desktop</launchable>")
    message(FATAL_ERROR "The metainfo does not launch quorix.desktop")
endif()
if(NOT metainfo MATCHES "<release version=\"${VERSION}\"")
    message(FATAL_ERROR "The metainfo has no release ${VERSION}")
endif()

# The user units start the executable of this prefix on the offscreen platform and restart it
# when it fails, but not after a wrong command line. The single watcher gets a working directory of
# its own (made when missing) for a portable install's daily log files; each instance of the
# template reads the INI file of its name.
set(units_dir ${PREFIX}/share/systemd/user)
set(quorix.service_lines
    "ExecStart=\"${PREFIX}/bin/quorix\""
    "WorkingDirectory=-%h/.local/state/quorix"
    "ExecStartPre=/bin/mkdir -p \"%h/.local/state/quorix\"")
set(quorix@.service_lines
    "ExecStart=\"${PREFIX}/bin/quorix\" --config \"%E/quorix/%i.ini\"")
foreach(unit quorix.service quorix@.service)
    file(STRINGS ${units_dir}/${unit} unit_lines)
    foreach(line IN LISTS ${unit}_lines ITEMS
            "Environment=QT_QPA_PLATFORM=offscreen"
            "Restart=on-failure"
            "RestartPreventExitStatus=2"
            "WantedBy=default.target")
        if(NOT line IN_LIST unit_lines)
            message(FATAL_ERROR "${unit} lacks the line ${line}")
        endif()
    endforeach()
endforeach()

# systemd-analyze verify loads the units as the system manager would and, with a runtime directory
# of its own, as a user manager would (a template with an instance name of its choice); it also
# checks that ExecStart names an executable and that the man page of Documentation= opens. It
# exits 0 on unknown keys and bad values, so any output fails too.
set(runtime_dir ${PREFIX}/runtime)
file(MAKE_DIRECTORY ${runtime_dir})
file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
foreach(mode system user)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${runtime_dir} MANPATH=${PREFIX}/share/man
                systemd-analyze --${mode} verify ${units_dir}/quorix.service ${units_dir}/quorix@.service
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "systemd-analyze --${mode} verify (${result}):\n${output}")
    endif()
endforeach()
file(REMOVE_RECURSE ${runtime_dir})

# The installed tree as software centres read it: the metainfo must find its desktop entry.
execute_process(
    COMMAND appstreamcli validate-tree --no-net --pedantic ${PREFIX}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR output MATCHES "(^|\n) *[EWIP]: ")
    message(FATAL_ERROR "appstreamcli validate-tree ${PREFIX} (${result}):\n${output}")
endif()

file(REMOVE_RECURSE ${PREFIX})
