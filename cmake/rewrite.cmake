# SPDX-License-Identifier: MIT
# The rewrite engine, the piece count and the command-line tool over the same engines.
add_library(stravikon_rewrite STATIC
    dxf/layer_rewrite.cpp
    dxf/rewrite_marks.cpp
    dxf/rewrite_marks_avx2.cpp
    dxf/rewrite_parts.cpp
    dxf/piece_count.cpp
    dxf/rewrite_tally.cpp
)
stravikon_warnings(stravikon_rewrite)
# The 256-bit copy of the rewrite's mask loop; the engine calls it only where the processor
# has these instructions (checked when the program starts).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    set_source_files_properties(dxf/rewrite_marks_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mbmi2")
endif()
target_link_libraries(stravikon_rewrite PUBLIC stravikon_engines)

add_executable(stravikon-batch app/batch_main.cpp
    app/batch/options.cpp
    app/batch/commands.cpp
    app/batch/run.cpp
    app/batch/output_guard.cpp
    app/batch/report.cpp
    app/batch/signals.cpp
    app/batch/expand.cpp
    app/batch/file_list.cpp
    app/batch/shard.cpp
    app/batch/skip_done.cpp
    platform/digest.cpp)
stravikon_warnings(stravikon-batch)
target_compile_definitions(stravikon-batch PRIVATE STRAVIKON_VERSION="${PROJECT_VERSION}")
# SHA-256 of the report's digests: the system's libcrypto (libssl-dev).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(stravikon-batch PRIVATE stravikon_rewrite stravikon_cli OpenSSL::Crypto)
install(TARGETS stravikon-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(STRAVIKON_TESTS)
    file(GLOB rewrite_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/rewrite/*.cpp)
    stravikon_test(rewrite_test stravikon_rewrite ${rewrite_test_sources}
        ${PROJECT_SOURCE_DIR}/tests/support/scratch_dir.cpp)
    # The third-party drawings are read where they lie; the tests that need them skip where
    # they are absent.
    target_compile_definitions(rewrite_test PRIVATE
        STRAVIKON_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus/dxf"
        STRAVIKON_BATCH="$<TARGET_FILE:stravikon-batch>"
        STRAVIKON_VERSION="${PROJECT_VERSION}")
    add_dependencies(rewrite_test stravikon-batch)
    # The batch tool's options: the parse, the table they come from and its man page.
    stravikon_test(batch_options_test stravikon_rewrite ${PROJECT_SOURCE_DIR}/tests/app/batch_options_test.cpp
        ${PROJECT_SOURCE_DIR}/app/batch/options.cpp ${PROJECT_SOURCE_DIR}/app/batch/shard.cpp)
    target_compile_definitions(batch_options_test PRIVATE
        STRAVIKON_BATCH="$<TARGET_FILE:stravikon-batch>"
        STRAVIKON_MAN_PAGE="${PROJECT_SOURCE_DIR}/packaging/stravikon-batch.1")
    add_dependencies(batch_options_test stravikon-batch)
    # The GNU parallel recipe of docs/ARCHIVES.md, run as written on local job slots.
    add_test(NAME archive_parallel_recipe
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/e2e/archive_recipe_test.sh ${PROJECT_SOURCE_DIR}
                $<TARGET_FILE:stravikon-batch>)
    set_tests_properties(archive_parallel_recipe PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

if(STRAVIKON_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/bench/rewrite_bench.cpp)
    # Run by hand; see bench/README.md.
    add_executable(make_drawing bench/make_drawing.cpp)
    stravikon_warnings(make_drawing)
    add_executable(rewrite_bench bench/rewrite_bench.cpp)
    stravikon_warnings(rewrite_bench)
    target_link_libraries(rewrite_bench PRIVATE stravikon_rewrite)
endif()
