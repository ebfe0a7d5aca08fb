# A private print spooler for tests, to be sourced by a shell script:
#
#     . tests/platform/printer/private_cupsd.sh
#     cups_start "$dir" || exit 77     # 77: no cupsd here, skip
#     cups_add_queue capq              # a raw queue whose jobs land in $CUPS_CAPTURE/capq/
#     ...                              # CUPS_SERVER now points at the private scheduler
#     cups_stop
#
# cupsd_serve.sh DIR runs the same scheduler in the foreground, for a test program that
# starts and stops it itself.
#
# Everything lives in the folder given to cups_start; the scheduler listens only on a Unix
# socket in it, and the system's own CUPS configuration is never read or touched. A raw
# queue with a file: device writes nothing (the scheduler opens it only as the output of a
# filter, and a raw queue has none), so the queues use a capture backend of our own,
# reached through a private ServerBin.

# cups_prepare DIR: writes the configuration, the folders and the capture backend.
cups_prepare() {
    CUPS_DIR=$1
    mkdir -p "$CUPS_DIR"/etc "$CUPS_DIR"/spool "$CUPS_DIR"/cache "$CUPS_DIR"/state \
        "$CUPS_DIR"/log "$CUPS_DIR"/run "$CUPS_DIR"/capture "$CUPS_DIR"/serverbin/backend
    chmod 755 "$CUPS_DIR"
    chmod 1777 "$CUPS_DIR"/capture
    for d in /usr/lib/cups/*; do
        [ "$(basename "$d")" = backend ] || ln -sf "$d" "$CUPS_DIR"/serverbin/
    done
    # The backend runs as user lp: it writes each job to a .part file and renames it, so a
    # file that is there is complete.
    cat >"$CUPS_DIR"/serverbin/backend/capture <<'SH'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "Capture to folder"'; exit 0; }
dir="${DEVICE_URI#capture:}"; f="$dir/job-$1.bin"
if [ $# -ge 6 ] && [ -n "$6" ]; then cat "$6" > "$f.part"; else cat > "$f.part"; fi || exit 1
mv "$f.part" "$f"
SH
    chmod 0755 "$CUPS_DIR"/serverbin/backend/capture
    cat >"$CUPS_DIR"/etc/cupsd.conf <<CONF
LogLevel debug
Listen $CUPS_DIR/run/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow localhost
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$CUPS_DIR"/etc/cups-files.conf <<CONF
FileDevice Yes
ServerRoot $CUPS_DIR/etc
ServerBin $CUPS_DIR/serverbin
RequestRoot $CUPS_DIR/spool
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
AccessLog $CUPS_DIR/log/access_log
ErrorLog $CUPS_DIR/log/error_log
PageLog $CUPS_DIR/log/page_log
SystemGroup root
LogFileGroup root
CONF
}

cups_start() {
    command -v cupsd >/dev/null 2>&1 && command -v lpadmin >/dev/null 2>&1 || return 77
    cups_prepare "$1"
    cupsd -f -c "$CUPS_DIR"/etc/cupsd.conf -s "$CUPS_DIR"/etc/cups-files.conf \
        >"$CUPS_DIR"/log/cupsd.out 2>&1 &
    CUPSD_PID=$!
    export CUPS_SERVER="$CUPS_DIR/run/cups.sock"
    CUPS_CAPTURE="$CUPS_DIR/capture"
    # lpstat -r exits 0 whether or not the scheduler runs: look at what it says.
    i=0
    until lpstat -r 2>/dev/null | grep -q '^scheduler is running'; do
        if ! kill -0 "$CUPSD_PID" 2>/dev/null || [ $i -ge 1000 ]; then
            cat "$CUPS_DIR"/log/cupsd.out "$CUPS_DIR"/log/error_log >&2 2>/dev/null
            cups_stop
            return 1
        fi
        i=$((i + 1))
        sleep 0.005
    done
}

# cups_add_queue NAME: a raw queue, enabled and accepting, capturing into $CUPS_CAPTURE/NAME.
cups_add_queue() {
    mkdir -p "$CUPS_CAPTURE/$1"
    chmod 1777 "$CUPS_CAPTURE/$1"
    lpadmin -p "$1" -E -v "capture:$CUPS_CAPTURE/$1"
}

# cups_wait_job NAME: waits until job file $1 (e.g. job-3.bin) exists in a capture folder;
# prints its path.
cups_wait_capture() {
    i=0
    while [ $i -lt 1000 ]; do
        for f in "$CUPS_CAPTURE"/*/job-*.bin; do
            [ -f "$f" ] && { echo "$f"; return 0; }
        done
        i=$((i + 1))
        sleep 0.01
    done
    return 1
}

cups_stop() {
    if [ -n "${CUPSD_PID:-}" ]; then
        kill -TERM "$CUPSD_PID" 2>/dev/null
        wait "$CUPSD_PID" 2>/dev/null
        CUPSD_PID=
    fi
}
