# SPDX-License-Identifier: MIT
# The menu, the dialogs and the screen side of the operations, part of the screens library.
# Their tests run scripted sessions of the whole program on the headless screen.
if(TARGET stravikon_screens)
    target_sources(stravikon_screens PRIVATE
        dialogs/dialog.cpp
        dialogs/root_menu.cpp
        dialogs/prompts.cpp
        dxf/layer_scanner_screen.cpp
        dxf/rewrite_screen.cpp
        dxf/rewrite_progress.cpp
        files/template_file_screen.cpp
        files/template_print_screen.cpp
    )

    if(STRAVIKON_TESTS AND TARGET stravikon_session)
        file(GLOB dialogs_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/dialogs/*.cpp)
        if(dialogs_test_sources)
            stravikon_test(dialogs_test stravikon_session ${dialogs_test_sources})
        endif()
    endif()
endif()

if(STRAVIKON_BENCH AND TARGET stravikon_screens)
    # Run by hand: build/progress_bench [pieces]
    add_executable(progress_bench bench/progress_bench.cpp)
    stravikon_warnings(progress_bench)
    target_link_libraries(progress_bench PRIVATE stravikon_screens)
endif()
