# The help package: the members of resources/help/ zipped at build time into
# Hilfe.zip and embedded into quorix_gui as the resource :/help/Hilfe.zip.
#
# Included from the directory that defines quorix_gui: qt_add_resources from
# another directory adds a second target carrying the same rcc and zip rules,
# and the Makefile generators would then run both side by side on one file.
#
# The archive order is part of the package (the contents file is the first
# .hhc member, the search walks the pages in that order), and cmake -E tar
# writes members in the order given.
set(help_source ${CMAKE_CURRENT_LIST_DIR}/help)
set(help_build ${CMAKE_BINARY_DIR}/resources)
set(help_stage ${help_build}/help)
set(help_zip ${help_build}/Hilfe.zip)

set(help_members
    Alias.h
    Allgem.htm
    COPYING_LIB.txt
    Copyright.htm
    CopyrightApache2.htm
    Index.h
    Index.htm
    Ini_DB.htm
    Ini_DNS.htm
    Ini_MQTT.htm
    Ini_Run.htm
    Ini_Telegram.htm
    INIFile.htm
    LICENSE.md
    logo.png
    main.css
    MPL-1_1.txt
    sybdb.zip
    Telegram.png
    Verlauf.htm
    Quorix.hhc
    Quorix.png
)

# Members carry a fixed date instead of the time of the build.
set(help_mtime "--mtime=2026-01-01 00:00:00")

# The programme's own licence has one source: the top-level LICENSE.md.
set(help_copied_members ${help_members})
list(REMOVE_ITEM help_copied_members LICENSE.md sybdb.zip)
list(TRANSFORM help_copied_members PREPEND ${help_source}/ OUTPUT_VARIABLE help_copied_sources)
set(help_licence ${PROJECT_SOURCE_DIR}/LICENSE.md)

# sybdb.zip is itself an archive: the note on where the FreeTDS client comes from.
set(sybdb_text ${help_source}/sybdb/LIESMICH.txt)
add_custom_command(
    OUTPUT ${help_stage}/sybdb.zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${help_stage}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${help_stage}/sybdb.zip --format=zip ${help_mtime} LIESMICH.txt
    WORKING_DIRECTORY ${help_source}/sybdb
    DEPENDS ${sybdb_text}
    COMMENT "Packing sybdb.zip"
    VERBATIM)

add_custom_command(
    OUTPUT ${help_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${help_stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${help_copied_sources} ${help_licence} ${help_stage}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${help_zip}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${help_zip} --format=zip ${help_mtime} ${help_members}
    WORKING_DIRECTORY ${help_stage}
    DEPENDS ${help_copied_sources} ${help_licence} ${help_stage}/sybdb.zip
    COMMENT "Packing the help package Hilfe.zip"
    VERBATIM)

qt_add_resources(quorix_gui "help"
    PREFIX "/help"
    BASE ${help_build}
    FILES ${help_zip})
