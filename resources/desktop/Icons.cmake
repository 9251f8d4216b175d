# The application icon embedded into quorix_gui as :/icons/quorix.svg,
# :/icons/quorix-48.png and :/icons/quorix-128.png, for the windows' icon.
#
# qt_add_resources with a target keeps the resource in every executable that
# links quorix_gui: a .qrc compiled into the static library would be dropped
# by the linker, since nothing refers to its initialiser.
qt_add_resources(quorix_gui "icons"
    PREFIX "/icons"
    BASE ${CMAKE_CURRENT_LIST_DIR}
    FILES
        ${CMAKE_CURRENT_LIST_DIR}/quorix.svg
        ${CMAKE_CURRENT_LIST_DIR}/quorix-48.png
        ${CMAKE_CURRENT_LIST_DIR}/quorix-128.png)
