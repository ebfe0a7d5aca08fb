# The read-back of translations by group code: Debian's python3 with python3-ezdxf (deps.sh
# installs both) reads every output back, independently of our own readers. Called by path:
# the python3 first on PATH may be another one, without ezdxf.
if(STRAVIKON_TESTS AND TARGET stravikon-batch)
    find_program(STRAVIKON_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT STRAVIKON_DEBIAN_PYTHON3)
        message(WARNING "No /usr/bin/python3: the read-back tests are left out (scripts/deps.sh test installs it)")
        return()
    endif()
    set(readback_dir ${PROJECT_SOURCE_DIR}/tests/readback)
    set(readback_work ${CMAKE_BINARY_DIR}/readback)
    set(readback_corpus ${PROJECT_SOURCE_DIR}/../shared/corpus/dxf)
    set(readback_env PYTHONDONTWRITEBYTECODE=1)

    # The read-back itself, without the translator: it passes sound outputs of the fixtures and
    # of the real drawings (where they are) and catches broken ones.
    add_test(NAME readback_selftest
        COMMAND ${STRAVIKON_DEBIAN_PYTHON3} ${readback_dir}/selftest.py ${readback_work}/selftest
                ${readback_corpus})
    set_tests_properties(readback_selftest PROPERTIES TIMEOUT 600 ENVIRONMENT ${readback_env})

    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${readback_env}
                            ${STRAVIKON_DEBIAN_PYTHON3} ${readback_dir}/run_engine.py list
        OUTPUT_VARIABLE readback_fixtures OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
        message(FATAL_ERROR "tests/readback/run_engine.py list failed")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readback_dir}/fixtures.py)

    # One run of stravikon-batch over a drawing, read back; 77 from the runner is a skip.
    function(readback_engine_test kind name what timeout)
        add_test(NAME readback_${kind}_${name}
            COMMAND ${STRAVIKON_DEBIAN_PYTHON3} ${readback_dir}/run_engine.py
                    $<TARGET_FILE:stravikon-batch> ${readback_work}/${kind}-${name} ${kind} ${what})
        set_tests_properties(readback_${kind}_${name} PROPERTIES
            TIMEOUT ${timeout} SKIP_RETURN_CODE 77 ENVIRONMENT ${readback_env})
    endfunction()
    foreach(name IN LISTS readback_fixtures)
        readback_engine_test(fixture ${name} ${name} 120)
    endforeach()

    # Layer properties of CSV templates, --bylayer and --purge, on drawings made by ezdxf.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${readback_env}
                            ${STRAVIKON_DEBIAN_PYTHON3} ${readback_dir}/properties.py list
        OUTPUT_VARIABLE property_cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
        message(FATAL_ERROR "tests/readback/properties.py list failed")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readback_dir}/properties.py)
    foreach(name IN LISTS property_cases)
        add_test(NAME readback_properties_${name}
            COMMAND ${STRAVIKON_DEBIAN_PYTHON3} ${readback_dir}/properties.py
                    $<TARGET_FILE:stravikon-batch> ${readback_work}/properties-${name} ${name})
        set_tests_properties(readback_properties_${name} PROPERTIES TIMEOUT 120 ENVIRONMENT ${readback_env})
    endforeach()

    # Templates of pattern rows, on drawings of both ways.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${readback_env}
                            ${STRAVIKON_DEBIAN_PYTHON3} ${readback_dir}/patterns.py list
        OUTPUT_VARIABLE pattern_cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
        message(FATAL_ERROR "tests/readback/patterns.py list failed")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readback_dir}/patterns.py)
    foreach(name IN LISTS pattern_cases)
        add_test(NAME readback_patterns_${name}
            COMMAND ${STRAVIKON_DEBIAN_PYTHON3} ${readback_dir}/patterns.py
                    $<TARGET_FILE:stravikon-batch> ${readback_work}/patterns-${name} ${name})
        set_tests_properties(readback_patterns_${name} PROPERTIES TIMEOUT 120 ENVIRONMENT ${readback_env})
    endforeach()

    # The third-party drawings, read where they lie; absent, the test says so and skips.
    file(GLOB readback_drawings CONFIGURE_DEPENDS ${readback_corpus}/*.dxf)
    if(NOT readback_drawings)
        set(readback_drawings ${readback_corpus}/absent.dxf)
    endif()
    foreach(drawing IN LISTS readback_drawings)
        get_filename_component(name ${drawing} NAME_WLE)
        readback_engine_test(corpus ${name} ${drawing} 300)
    endforeach()
endif()
