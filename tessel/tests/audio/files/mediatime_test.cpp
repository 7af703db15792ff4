/*
 * Checks the scaling of file seconds by file rate over project rate and its way back, which also
 * wraps the result into one day. A rate of 0 leaves the seconds as they are.
 */
#include "audio/files/mediatime.h"

#include <gtest/gtest.h>

namespace
{

TEST(MediaTime, FileSecondsToProjectSecondsAndBack)
{
    const struct
    {
        double seconds;
        double fileRate;
        double projectRate;
        double project;
    } cases[] = {
        {1.0, 44100.0, 48000.0, 44100.0 / 48000.0},
        {2.0, 48000.0, 48000.0, 2.0},
        {3.0, 44100.0, 0.0, 3.0},
        {3.0, 0.0, 48000.0, 3.0},
        {3600.5, 96000.0, 44100.0, 3600.5 * 96000.0 / 44100.0},
    };
    for (const auto& each : cases)
    {
        const double project = MediaTime::convertFileTime(each.seconds, each.fileRate, each.projectRate);
        EXPECT_NEAR(project, each.project, 1e-9) << each.seconds << " at " << each.fileRate;
        EXPECT_NEAR(MediaTime::convertProjectTime(project, each.fileRate, each.projectRate), each.seconds, 1e-6);
    }
    // Back into one day.
    EXPECT_NEAR(MediaTime::convertProjectTime(86400.0 + 5.0, 48000.0, 48000.0), 5.0, 1e-9);
    EXPECT_NEAR(MediaTime::convertProjectTime(-1.0, 48000.0, 48000.0), 86399.0, 1e-9);
    // 90000 s is past a day both before and after scaling, so the range alone is checked: up to
    // one day scaled by 48000/44100, about 94041 s.
    const double wrapped = MediaTime::convertProjectTime(90000.0, 44100.0, 48000.0);
    EXPECT_GE(wrapped, 0.0);
    EXPECT_LE(wrapped, 86400.0 * 48000.0 / 44100.0);
}

} // namespace
