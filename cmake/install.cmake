# SPDX-License-Identifier: MIT
# What an installation holds besides the programs (they install themselves): the desktop entry,
# the icons, the AppStream metadata, the manual pages (compressed, as Debian keeps them) and the
# licence, where a Linux desktop, a software centre, man(1) and a packager look for them.
install(FILES packaging/stravikon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/io.github.stravikon.stravikon.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/stravikon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
    install(FILES packaging/icons/stravikon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME stravikon.png)
endforeach()

# gzip -n: no name or time stamp inside, so the same sources give the same bytes.
find_program(STRAVIKON_GZIP gzip REQUIRED)
set(compressed_dir ${CMAKE_BINARY_DIR}/compressed)
set(compressed_files)
foreach(source packaging/stravikon.1 packaging/stravikon-batch.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${compressed_dir}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_dir}
        COMMAND ${STRAVIKON_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed_dir}/${name}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/${source}
        VERBATIM)
    list(APPEND compressed_files ${compressed_dir}/${name}.gz)
endforeach()
add_custom_target(stravikon_compressed_docs ALL DEPENDS ${compressed_files})
install(FILES ${compressed_dir}/stravikon.1.gz ${compressed_dir}/stravikon-batch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${compressed_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(STRAVIKON_TESTS)
    # Installs the build into a temporary prefix and checks what lands where.
    add_test(NAME install_layout
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/e2e/install_test.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(install_layout PROPERTIES TIMEOUT 120)
endif()
