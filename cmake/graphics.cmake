# SPDX-License-Identifier: MIT
# The graphics library: drawing on the 640 x 480 screen, the fonts, the keyboard over the
# registered backend, the headless backend with key scripts and PNG screenshots, and the
# main screen frame.
find_package(PNG REQUIRED)

add_library(stravikon_graphics STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../platform/graphics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/font_8x8.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/small_font.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/keyboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/png_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/headless/headless_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/headless/key_script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../app/main_screen.cpp
)
stravikon_warnings(stravikon_graphics)
# The fonts show text through the display decoding of the engines (platform/display_text.h).
target_link_libraries(stravikon_graphics PUBLIC PNG::PNG stravikon_engines)

if(STRAVIKON_TESTS)
    stravikon_test(graphics_test stravikon_graphics
        ${CMAKE_CURRENT_LIST_DIR}/../tests/graphics/drawing_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../tests/graphics/key_script_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../tests/graphics/headless_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../tests/graphics/main_screen_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../tests/graphics/glyph_table_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../tests/support/scratch_dir.cpp
    )
    target_compile_definitions(graphics_test PRIVATE
        STRAVIKON_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/../tests/graphics/golden")
endif()

if(STRAVIKON_BENCH)
    add_executable(graphics_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/graphics_bench.cpp)
    stravikon_warnings(graphics_bench)
    target_link_libraries(graphics_bench PRIVATE stravikon_graphics benchmark::benchmark)
endif()
