# The libFuzzer harnesses of tests/fuzz, built with clang under -DSTRAVIKON_FUZZ=ON in a build
# tree of their own (scripts/fuzz.sh makes one and runs them). In that tree every library is
# built with -fsanitize=fuzzer-no-link,address,undefined, so that the fuzzer sees the coverage
# of the engines and the sanitizers their faults; only the harnesses link the fuzzer's main.
option(STRAVIKON_FUZZ "Build the libFuzzer harnesses of tests/fuzz (clang only)" OFF)

if(STRAVIKON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "STRAVIKON_FUZZ needs clang (libFuzzer): configure with CXX=clang++-14")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# Called at the end of the top-level CMakeLists.txt, once the libraries exist.
function(stravikon_fuzz_harnesses)
    if(NOT STRAVIKON_FUZZ)
        return()
    endif()
    set(fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz)
    # One harness: tests/fuzz/fuzz_NAME.cpp over `library`, with the shared support and any
    # further sources.
    function(stravikon_fuzz_harness name library)
        add_executable(fuzz_${name} ${fuzz}/fuzz_${name}.cpp ${fuzz}/fuzz_support.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/scratch_dir.cpp ${ARGN})
        stravikon_warnings(fuzz_${name})
        target_link_libraries(fuzz_${name} PRIVATE ${library})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY stravikon_fuzz_targets fuzz_${name})
    endfunction()

    stravikon_fuzz_harness(dos_text stravikon_platform)
    stravikon_fuzz_harness(template_file stravikon_core)
    stravikon_fuzz_harness(layer_scanner stravikon_core
        ${PROJECT_SOURCE_DIR}/tests/dxf/line_by_line/reference_scan.cpp)
    stravikon_fuzz_harness(rewrite stravikon_core
        ${PROJECT_SOURCE_DIR}/tests/dxf/line_by_line/reference_rewrite.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/rewrite_fixture.cpp)
    stravikon_fuzz_harness(group_codes stravikon_core)
    stravikon_fuzz_harness(patterns stravikon_core)
    stravikon_fuzz_harness(screen stravikon_screens ${PROJECT_SOURCE_DIR}/tests/support/session.cpp)

    # Writes the seed corpora into the build tree: fuzz-seeds/NAME/ for each harness.
    add_executable(fuzz_seeds ${fuzz}/make_seeds.cpp)
    stravikon_warnings(fuzz_seeds)
    get_property(targets GLOBAL PROPERTY stravikon_fuzz_targets)
    add_custom_target(fuzz DEPENDS ${targets} fuzz_seeds)
endfunction()
