# SPDX-License-Identifier: MIT
# The printer: print jobs through the system's print spooler (CUPS).
find_package(Cups REQUIRED)

add_library(stravikon_printer STATIC platform/printer.cpp)
stravikon_warnings(stravikon_printer)
target_link_libraries(stravikon_printer PUBLIC Cups::Cups)

if(STRAVIKON_TESTS)
    # Each test starts a private scheduler of its own (tests/printer/cupsd_serve.sh) and skips
    # where cupsd is not installed.
    stravikon_test(printer_test stravikon_printer tests/printer/printer_test.cpp tests/printer/private_cups.cpp)
    target_compile_definitions(printer_test PRIVATE
        STRAVIKON_TEST_SCRIPTS="${PROJECT_SOURCE_DIR}/tests/printer")
endif()
