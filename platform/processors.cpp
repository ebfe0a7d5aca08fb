/*
 * Counts the processors this process may run on, once, and divides them among parallel jobs.
 */
#include "platform/processors.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace {

unsigned find_usable_processors()
{
    unsigned processors = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The affinity mask can be smaller than the machine; if it cannot be read, the hardware count
    // stands.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        processors = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::max(processors, 1u);
}

} // namespace

unsigned usable_processors()
{
    static const unsigned processors = find_usable_processors();
    return processors;
}

unsigned helpers_within_budget(unsigned processors, unsigned jobs, unsigned job)
{
    processors = std::max(processors, 1u);
    jobs = std::max(jobs, 1u);
    // The remainder goes to the first jobs: 10 processors and 4 jobs give shares 3, 3, 2, 2.
    const unsigned share = processors / jobs + (job % jobs < processors % jobs ? 1u : 0u);
    const unsigned helpers = share > 1 ? share - 1 : 0;
    return jobs > 1 ? std::min(helpers, most_helpers_beside_other_jobs) : helpers;
}
