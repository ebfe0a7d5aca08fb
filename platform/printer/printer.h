// The printer: "prn" is the user's default print queue, reached through the system's print
// spooler. A listing goes out as one plain-text job whose bytes are exactly the given ones.
#pragma once

#include <string>
#include <string_view>

struct PrintResult {
    bool ok = false;
    std::string status_line; // on failure: a short line for the message strip (at most 30 characters)
    std::string message;     // on failure: the spooler's own words, for a terminal
};

PrintResult print_text_job(std::string_view bytes, std::string_view title);
