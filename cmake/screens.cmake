# SPDX-License-Identifier: MIT
# The screens: start-up, the pending stack the screens run on, the grid page view, key loop and
# cell editor. The dialogs add their sources from cmake/dialogs.cmake.
add_library(stravikon_screens STATIC
    app/pending.cpp
    app/program_state.cpp
    app/startup.cpp
    grid/grid_page.cpp
    grid/grid_key_loop.cpp
    grid/cell_editor.cpp
)
stravikon_warnings(stravikon_screens)
target_link_libraries(stravikon_screens PUBLIC stravikon_engines)
foreach(dependency stravikon_rewrite stravikon_graphics stravikon_printer)
    if(TARGET ${dependency})
        target_link_libraries(stravikon_screens PUBLIC ${dependency})
    endif()
endforeach()

if(STRAVIKON_TESTS)
    # Scripted sessions of the whole program on the headless screen, shared by the screens'
    # tests.
    add_library(stravikon_session STATIC tests/support/session.cpp)
    stravikon_warnings(stravikon_session)
    target_link_libraries(stravikon_session PUBLIC stravikon_screens)

    file(GLOB grid_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/grid/*.cpp)
    if(grid_test_sources)
        stravikon_test(grid_test stravikon_session ${grid_test_sources})
    endif()
endif()

if(STRAVIKON_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/bench/keys_bench.cpp)
    # Run by hand: build/keys_bench
    add_executable(keys_bench bench/keys_bench.cpp)
    stravikon_warnings(keys_bench)
    target_link_libraries(keys_bench PRIVATE stravikon_screens)
endif()
