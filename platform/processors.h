// The processors this process may run on, and how a run shares them between its threads.
#pragma once

#include <cstddef>

// The processors this process may run on (fewer than the machine's under taskset or in a
// container so set up), else all the machine has; at least 1. Found once per process: every
// later call gives the first answer without a system call.
unsigned usable_processors();

// The helper threads one job may run at any moment beside its own, where `jobs` jobs share
// the processors: each job is given an equal share of them (the first few one more where
// they do not divide evenly), itself included, so that the jobs and all their helpers fit
// the processors together. `job` counts from 0; a run of one job has every processor but its
// own to give. Beside other jobs a job has at most most_helpers_beside_other_jobs: jobs side by
// side are held back by the disk, not the processors, and each helper more only holds more
// memory (with two jobs of 30 MB drawings, seven helpers each made the second job cost 8 MiB
// more, three 3 MiB, at one speed).
inline constexpr unsigned most_helpers_beside_other_jobs = 3;
unsigned helpers_within_budget(unsigned processors, unsigned jobs, unsigned job);
