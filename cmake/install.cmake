# Installation into the usual places of a Linux system (GNU directory layout). The programs look
# for their data files beside themselves first and then in ${CMAKE_INSTALL_DATADIR}/quillmere,
# which platform/data_folder.cpp is compiled to know.
include(GNUInstallDirs)

set(QM_INSTALL_DATA_FOLDER ${CMAKE_INSTALL_DATADIR}/quillmere)

install(TARGETS quillmere-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quillmere)
    install(TARGETS quillmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES
    ${CMAKE_SOURCE_DIR}/data/lang/de.ini
    ${CMAKE_SOURCE_DIR}/data/lang/en.ini
    DESTINATION ${QM_INSTALL_DATA_FOLDER}
)
if(TARGET quillmere_manuals)
    get_target_property(QM_MANUAL_FILES quillmere_manuals QM_MANUAL_FILES)
    install(FILES ${QM_MANUAL_FILES} DESTINATION ${QM_INSTALL_DATA_FOLDER})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/data/quillmere.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/quillmere.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/docs/quillmere-cli.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
