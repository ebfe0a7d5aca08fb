/*
 * Turns line ends from one form to the other: write() takes a bare LF, and the bytes kept hold CR
 * LF.
 */
#include "dxf/rewrite_sinks.h"

void TextSink::write_dos(std::string_view bytes)
{
    while (!bytes.empty()) {
        std::size_t crlf = bytes.find("\r\n");
        if (crlf == std::string_view::npos) {
            write(bytes);
            return;
        }
        // write() adds the CR itself, so one handed over here would come out doubled.
        write(bytes.substr(0, crlf));
        write("\n");
        bytes.remove_prefix(crlf + 2);
    }
}

void StringSink::write(std::string_view text)
{
    for (char c : text) {
        if (c == '\n') {
            bytes_.push_back('\r');
        }
        bytes_.push_back(c);
    }
}
