// Ctrl-C, SIGTERM and SIGHUP end a run of stravikon-batch without leaving its scratch files
// behind: every scratch file of the process is removed (the drawings themselves are safe, none
// being renamed before its copy is whole on disk), then the process ends by the same signal,
// so that its caller sees the signal's status (as sort -o does). A signal the process was
// started with ignored (nohup) stays ignored.
#pragma once

void remove_scratch_files_on_signals();
