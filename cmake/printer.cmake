# The printer: print jobs through the system's print spooler (CUPS).
find_package(Cups REQUIRED)

add_library(stravikon_printer STATIC platform/printer.cpp)
stravikon_warnings(stravikon_printer)
target_link_libraries(stravikon_printer PUBLIC Cups::Cups)

if(STRAVIKON_TESTS)
    # Each test starts a private scheduler of its own (tests/printer/cupsd_serve.sh) and skips
    # where cupsd is not installed.
    add_executable(printer_test tests/printer/printer_test.cpp tests/printer/private_cups.cpp)
    stravikon_warnings(printer_test)
    target_compile_definitions(printer_test PRIVATE
        STRAVIKON_TEST_SCRIPTS="${PROJECT_SOURCE_DIR}/tests/printer")
    target_link_libraries(printer_test PRIVATE stravikon_printer GTest::gtest_main)
    gtest_discover_tests(printer_test DISCOVERY_TIMEOUT 60)
endif()
