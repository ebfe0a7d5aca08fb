# SPDX-License-Identifier: MIT
# Layer-naming standards: the standard files and their judging of names, the reading of a
# drawing's LAYER table for it, and stravikon-batch's standard command. The built-in standards
# are standard files installed with the program (and read from the source tree by a build).
add_library(stravikon_standards STATIC
    standards/layer_standard.cpp
    standards/layer_names.cpp
    standards/template_names.cpp
)
stravikon_warnings(stravikon_standards)
target_link_libraries(stravikon_standards PUBLIC stravikon_engines)

target_sources(stravikon-batch PRIVATE app/batch/standard.cpp)
target_link_libraries(stravikon-batch PRIVATE stravikon_standards)
target_compile_definitions(stravikon-batch PRIVATE
    STRAVIKON_DATADIR="${CMAKE_INSTALL_DATADIR}"
    STRAVIKON_SOURCE_STANDARDS="${PROJECT_SOURCE_DIR}/data/standards")
install(FILES data/standards/ncs.std data/standards/iso13567.std
        DESTINATION ${CMAKE_INSTALL_DATADIR}/stravikon/standards)

if(STRAVIKON_TESTS)
    stravikon_test(standards_test stravikon_standards
        tests/standards/layer_standard_test.cpp
        tests/standards/standard_command_test.cpp
        tests/standards/layer_names_test.cpp
        tests/support/scratch_dir.cpp)
    target_compile_definitions(standards_test PRIVATE
        STRAVIKON_STANDARDS_DIR="${PROJECT_SOURCE_DIR}/data/standards"
        STRAVIKON_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus/dxf"
        STRAVIKON_BATCH="$<TARGET_FILE:stravikon-batch>")
    add_dependencies(standards_test stravikon-batch)
endif()
