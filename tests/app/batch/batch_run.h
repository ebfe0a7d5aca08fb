// stravikon-batch run as a program in a scratch directory, its exit status and what it printed.
#pragma once

#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline Outcome batch(const ScratchDir& dir, const std::string& arguments)
{
    // The arguments go into the shell line unquoted, so a test can add "< A.DXF"; timeout ends a
    // hanging run with 124.
    const std::string command = "cd '" + dir.path().string() + "' && timeout 60 '" STRAVIKON_BATCH "' " + arguments +
                                " >'" + (dir / ".out").string() + "' 2>'" + (dir / ".err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome run;
    // A shell ended by a signal leaves no exit code and counts as -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_bytes(dir / ".out");
    run.err = read_bytes(dir / ".err");
    // Removed so that names() lists what the tool left.
    std::filesystem::remove(dir / ".out");
    std::filesystem::remove(dir / ".err");
    return run;
}
