# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build directory (see the README). It holds what
# `cmake --install` puts under /usr; its library dependencies are found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stravikon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "STRAVIKON developers")
set(CPACK_PACKAGE_CONTACT "STRAVIKON developers <stravikon@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "layer translator for ASCII DXF drawings")
# The control file's long description, one line a line (CPack puts the summary above it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "STRAVIKON reads the LAYER table of a DXF drawing into a layer translation
template and shows it as a paged grid in which the target layer name, line
type and colour of each layer are retyped. Templates are saved and loaded as
text files and printed, and a template is applied to a drawing in place: layer
names, the colours and line types of translated layers, and the settings of
entities moved to a translated layer are rewritten.
.
The program is driven from the keyboard in a 640 x 480 window of 16 colours
that can fill the screen. stravikon-batch makes, applies and prints templates
from the command line, for scripts and for many drawings at once.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/stravikon/stravikon")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing goes through the CUPS client library; a spooler is the user's choice.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
# Only the program: the tests and benchmarks are not installed.
set(CPACK_COMPONENTS_ALL Unspecified)
include(CPack)

if(STRAVIKON_TESTS)
    # Builds the package from this build and checks its contents, its fields, its metadata
    # and, where lintian is installed, what lintian says of it.
    add_test(NAME debian_package
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/e2e/package_test.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(debian_package PROPERTIES TIMEOUT 300 RUN_SERIAL ON)
endif()
