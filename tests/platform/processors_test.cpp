// How jobs share the processors: equal shares, the first few one more, each job itself
// included; beside other jobs no more than a few helpers.
#include "platform/processors.h"

#include <gtest/gtest.h>

namespace {

TEST(Processors, JobsShareTheProcessorsAndEachHasFewHelpersBesideOthers)
{
    const struct {
        unsigned processors, jobs, job, helpers;
    } cases[] = {
        {15, 1, 0, 14},                                              // alone: every processor but its own
        {2, 1, 0, 1},   {1, 1, 0, 0},  {0, 1, 0, 0},  {15, 2, 0, 3}, // shares of 8 and 7, held to the few
        {15, 2, 1, 3},  {15, 4, 0, 3}, {15, 4, 3, 2},                // 4 4 4 3
        {15, 8, 0, 1},  {15, 8, 7, 0},                               // 2 2 2 2 2 2 2 1
        {4, 8, 0, 0},   {2, 2, 1, 0},  {3, 0, 0, 2},                 // no jobs counts as one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helpers_within_budget(c.processors, c.jobs, c.job), c.helpers)
            << c.processors << " processors, " << c.jobs << " jobs, job " << c.job;
    }
}

TEST(Processors, TheUsableProcessorsAreFoundOnceAndAreAtLeastOne)
{
    const unsigned first = usable_processors();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(usable_processors(), first);
}

} // namespace
