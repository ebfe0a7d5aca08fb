# Reading and translating drawings by group code. The scanner and the rewrite choose the way
# per drawing, so these sources belong to the engines themselves.
target_sources(stravikon_engines PRIVATE
    dxf/group_code_reader.cpp
    dxf/drawing_way.cpp
    dxf/group_code_scan.cpp
    dxf/group_code_translate.cpp
    dxf/group_code_parts.cpp
    dxf/layer_rules.cpp
    dxf/layer_properties.cpp
    dxf/purge.cpp
)

if(STRAVIKON_TESTS)
    file(GLOB groupcode_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/groupcode/*.cpp)
    if(groupcode_test_sources)
        stravikon_test(groupcode_test stravikon_rewrite ${groupcode_test_sources}
            ${PROJECT_SOURCE_DIR}/tests/support/scratch_dir.cpp)
        target_compile_definitions(groupcode_test PRIVATE
            STRAVIKON_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus/dxf")
    endif()
endif()
