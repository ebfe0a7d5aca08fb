# SPDX-License-Identifier: MIT
# The file-level engines: DOS text streams, template table, layer scanner, template file,
# listing and rewrite engine. They draw nothing and are tested alone.
add_library(stravikon_engines STATIC
    platform/dos_text.cpp
    platform/display_text.cpp
    platform/safe_file.cpp
    platform/processors.cpp
    platform/late_close.cpp
    grid/template_table.cpp
    files/template_file.cpp
    files/input_kind.cpp
    files/template_print.cpp
    files/template_csv.cpp
    files/csv_properties.cpp
    dxf/layer_scanner.cpp
    dxf/layer_patterns.cpp
    dxf/layer_entries.cpp
)
stravikon_warnings(stravikon_engines)
# The reader and the writer can each hand their system calls to a helper thread.
find_package(Threads REQUIRED)
target_link_libraries(stravikon_engines PUBLIC Threads::Threads)

if(STRAVIKON_TESTS)
    stravikon_test(engines_test stravikon_engines
        tests/engines/dos_text_test.cpp
        tests/engines/display_text_test.cpp
        tests/engines/template_table_test.cpp
        tests/engines/template_file_test.cpp
        tests/engines/template_print_test.cpp
        tests/engines/template_csv_test.cpp
        tests/engines/csv_properties_test.cpp
        tests/engines/layer_scanner_test.cpp
        tests/engines/layer_patterns_test.cpp
        tests/engines/reference_scan.cpp
        tests/support/scratch_dir.cpp
    )
    # The third-party drawings are read where they lie, beside the repository; the tests
    # that need them skip where they are absent.
    target_compile_definitions(engines_test PRIVATE
        STRAVIKON_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus/dxf")
endif()

if(STRAVIKON_BENCH)
    # Run by hand; see bench/README.md.
    add_executable(pattern_bench bench/pattern_bench.cpp)
    stravikon_warnings(pattern_bench)
    target_link_libraries(pattern_bench PRIVATE stravikon_engines benchmark::benchmark)
endif()
