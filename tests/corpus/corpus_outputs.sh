#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: corpus_outputs.sh record|compare STRAVIKON_BATCH STRAVIKON_HEADLESS CORPUS_DIR EXPECTED
# Every output of stravikon-batch (new, apply, check, expand, print, export, each way of reading)
# and of a session on the screen for the drawings of CORPUS_DIR, as digests: "record" writes them
# to EXPECTED, "compare" names every one that differs from it and exits 1. Exit 77 when
# CORPUS_DIR is absent. What is run and what is left out of the reports: corpus_outputs.py.
exec /usr/bin/python3 "$(dirname "$0")/corpus_outputs.py" "$@"
