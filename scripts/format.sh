#!/bin/sh
# Lays out every C++ file of the repository by .clang-format; with --check, changes nothing and
# fails naming each file that is not laid out so.
set -eu
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null 2>&1 || { echo "format.sh: $format is not installed (scripts/deps.sh test)" >&2; exit 1; }
if [ "${1:-}" = "--check" ]; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run -Werror
else
    git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" -i
fi
