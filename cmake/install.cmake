# What an installation holds besides the programs (they install themselves): the desktop entry,
# the icon and the manual pages, where a Linux desktop and man(1) look for them.
install(FILES packaging/stravikon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/stravikon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/stravikon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES packaging/stravikon.1 packaging/stravikon-batch.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(STRAVIKON_TESTS)
    # Installs the build into a temporary prefix and checks what lands where. The programs are
    # expected only where their targets exist in this build.
    add_test(NAME install_layout
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/e2e/install_test.sh ${CMAKE_BINARY_DIR}
                "$<TARGET_EXISTS:stravikon>" "$<TARGET_EXISTS:stravikon-batch>")
    set_tests_properties(install_layout PROPERTIES TIMEOUT 120)
endif()
