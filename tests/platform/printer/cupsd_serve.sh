#!/bin/sh
# Usage: cupsd_serve.sh DIR. Prepares a private print spooler in DIR and becomes its scheduler,
# in the foreground, so that the caller's child is cupsd itself and SIGTERM stops it. It
# listens on DIR/run/cups.sock; the capture folders are under DIR/capture.
set -eu
command -v cupsd >/dev/null 2>&1 || { echo "cupsd not installed" >&2; exit 77; }
. "$(dirname "$0")/private_cupsd.sh"
cups_prepare "$1"
exec cupsd -f -c "$1/etc/cupsd.conf" -s "$1/etc/cups-files.conf"
