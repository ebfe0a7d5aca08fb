// The scan of a drawing's first LAYER table done the plain way, one read_piece at a time, as
// the algorithm is written down. The scanner cuts its reads out of large blocks and skips
// what cannot matter; the tests and the fuzzer hold it to this.
#pragma once

#include <string>
#include <string_view>

// The bytes of the layer list the scan writes for a drawing of these bytes (CR LF line ends).
std::string reference_list(std::string_view bytes);
