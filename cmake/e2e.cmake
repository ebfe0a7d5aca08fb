# SPDX-License-Identifier: MIT
# The end-to-end runs: the real program in a real window under Xvfb, typed at with xdotool, on
# drawings of the corpus in a temporary directory (never copied into the repository).
if(STRAVIKON_TESTS AND TARGET stravikon AND TARGET stravikon-batch)
    add_test(NAME stravikon_e2e
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/e2e/stravikon_e2e.sh
                $<TARGET_FILE:stravikon> $<TARGET_FILE:stravikon-batch>
                ${PROJECT_SOURCE_DIR}/../shared/corpus/dxf)
    set_tests_properties(stravikon_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
        RESOURCE_LOCK stravikon_display)
endif()
