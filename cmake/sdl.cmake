# SPDX-License-Identifier: MIT
# The window (SDL2), the program itself, and the headless runner that drives the real program
# from a key script.
find_package(SDL2 CONFIG QUIET)
if(TARGET SDL2::SDL2)
    set(stravikon_sdl2 SDL2::SDL2)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
    set(stravikon_sdl2 PkgConfig::SDL2)
endif()

add_library(stravikon_sdl STATIC platform/sdl/sdl_backend.cpp)
stravikon_warnings(stravikon_sdl)
# Keys are named through the key scripts' table (platform/headless/key_script.h).
target_link_libraries(stravikon_sdl PUBLIC ${stravikon_sdl2} stravikon_graphics)

# The program needs the screens; until they link, only the window and its own tests build.
if(TARGET stravikon_screens)
    add_executable(stravikon app/main.cpp)
    stravikon_warnings(stravikon)
    target_compile_definitions(stravikon PRIVATE STRAVIKON_VERSION="${PROJECT_VERSION}")
    target_link_libraries(stravikon PRIVATE stravikon_screens stravikon_sdl stravikon_cli)
    install(TARGETS stravikon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(STRAVIKON_TESTS)
    # The key mapping from SDL's events, without a window.
    stravikon_test(sdl_keys_test stravikon_sdl tests/xvfb/sdl_keys_test.cpp)

    # The window itself under Xvfb, driven by xdotool: a small program on the backend alone
    # shows a known picture and logs every key it reads.
    add_executable(sdl_window_probe tests/xvfb/sdl_window_probe.cpp)
    stravikon_warnings(sdl_window_probe)
    target_link_libraries(sdl_window_probe PRIVATE stravikon_sdl)
    # Asks a window to close as its close button does.
    find_package(X11 REQUIRED)
    add_executable(wm_delete tests/xvfb/wm_delete.cpp)
    stravikon_warnings(wm_delete)
    target_link_libraries(wm_delete PRIVATE X11::X11)
    add_test(NAME sdl_window
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/xvfb/sdl_window_test.sh
            $<TARGET_FILE:sdl_window_probe> $<TARGET_FILE:wm_delete>)
    set_tests_properties(sdl_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

    if(TARGET stravikon_screens)
        add_executable(stravikon-headless app/headless_main.cpp)
        stravikon_warnings(stravikon-headless)
        target_compile_definitions(stravikon-headless PRIVATE STRAVIKON_VERSION="${PROJECT_VERSION}")
        target_link_libraries(stravikon-headless PRIVATE stravikon_screens)

        stravikon_test(app_test stravikon_screens tests/app/startup_test.cpp tests/app/headless_main_test.cpp)
        target_compile_definitions(app_test PRIVATE
            STRAVIKON_HEADLESS="$<TARGET_FILE:stravikon-headless>")
        add_dependencies(app_test stravikon-headless)

        # Both programs' command lines, as a table.
        if(TARGET stravikon-batch)
            add_test(NAME command_lines
                COMMAND sh ${PROJECT_SOURCE_DIR}/tests/app/command_line_test.sh
                    $<TARGET_FILE:stravikon> $<TARGET_FILE:stravikon-batch> ${PROJECT_VERSION})
            set_tests_properties(command_lines PROPERTIES TIMEOUT 120)
        endif()

        # The real program in a real window under Xvfb.
        add_test(NAME stravikon_window
            COMMAND sh ${PROJECT_SOURCE_DIR}/tests/xvfb/stravikon_window_test.sh
                $<TARGET_FILE:stravikon> $<TARGET_FILE:wm_delete> $<TARGET_FILE:stravikon-headless>)
        set_tests_properties(stravikon_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
        # Long names, folders, Tab completion and characters beyond ASCII from the keyboard.
        add_test(NAME stravikon_window_names
            COMMAND sh ${PROJECT_SOURCE_DIR}/tests/xvfb/window_names_test.sh
                $<TARGET_FILE:stravikon> $<TARGET_FILE:stravikon-headless>)
        set_tests_properties(stravikon_window_names PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
        # The window's icon, and F11 / Alt+Enter under a window manager.
        add_test(NAME stravikon_fullscreen
            COMMAND sh ${PROJECT_SOURCE_DIR}/tests/xvfb/fullscreen_test.sh
                $<TARGET_FILE:stravikon> $<TARGET_FILE:stravikon-headless>)
        set_tests_properties(stravikon_fullscreen PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
    endif()
endif()

if(STRAVIKON_BENCH AND STRAVIKON_TESTS AND TARGET stravikon_screens)
    # Start to first frame in a real window: a plain program, run by hand (it starts Xvfb).
    add_executable(startup_bench bench/startup_bench.cpp)
    stravikon_warnings(startup_bench)
    target_compile_definitions(startup_bench PRIVATE
        STRAVIKON_PROGRAM="$<TARGET_FILE:stravikon>"
        STRAVIKON_WINDOW_PROBE="$<TARGET_FILE:sdl_window_probe>")
    add_dependencies(startup_bench stravikon sdl_window_probe)
endif()
