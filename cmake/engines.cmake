# The file-level engines: DOS text streams, template table, layer scanner, template file,
# listing and rewrite engine. They draw nothing and are tested alone.
add_library(stravikon_engines STATIC
    platform/dos_text.cpp
    platform/safe_file.cpp
    grid/template_table.cpp
)
stravikon_warnings(stravikon_engines)
