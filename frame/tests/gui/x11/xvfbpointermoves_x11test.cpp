// The Xvfb harness's xdotool commands: a move to where the pointer stands
// goes without its --sync, which would wait 15 s for a move that never
// comes; every other move keeps it.

#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <string>

TEST(XvfbHarnessTest, AMoveToWhereThePointerStandsGoesWithoutItsSyncAndEveryOtherKeepsIt)
{
    struct Case
    {
        const char* what;
        const char* command;
        const char* run;
    };
    // The pointer stands at (100, 259) on a screen of 1275 × 1018.
    const Case cases[] = {
        {"a second click at one spot", "xdotool mousemove --sync 100 259 click 3",
         "xdotool mousemove 100 259 click 3"},
        {"a click elsewhere", "xdotool mousemove --sync 101 259 click 1",
         "xdotool mousemove --sync 101 259 click 1"},
        {"a move off the diagonal", "xdotool mousemove --sync 259 100", "xdotool mousemove --sync 259 100"},
        {"a chain's second move to where its first went",
         "xdotool mousemove --sync 120 300 mousedown 1 mousemove --sync 120 300 mouseup 1",
         "xdotool mousemove --sync 120 300 mousedown 1 mousemove 120 300 mouseup 1"},
        {"a chain back to the start", "xdotool mousemove --sync 120 300 mousemove --sync 100 259",
         "xdotool mousemove --sync 120 300 mousemove --sync 100 259"},
        {"a focus's own sync before the move",
         "xdotool windowfocus --sync 4194327 mousemove --sync 100 259 click 1",
         "xdotool windowfocus --sync 4194327 mousemove 100 259 click 1"},
        {"a move past the screen's corner, then to the corner",
         "xdotool mousemove --sync 1279 1023 mousemove --sync 1274 1017",
         "xdotool mousemove --sync 1279 1023 mousemove 1274 1017"},
        {"after a relative move the point is unknown",
         "xdotool mousemove_relative 5 0 mousemove --sync 100 259",
         "xdotool mousemove_relative 5 0 mousemove --sync 100 259"},
        {"a window's coordinates are not the screen's", "xdotool mousemove --window 42 --sync 100 259",
         "xdotool mousemove --window 42 --sync 100 259"},
        {"after a window-relative move the point is unknown",
         "xdotool mousemove --window 42 10 10 mousemove --sync 100 259",
         "xdotool mousemove --window 42 10 10 mousemove --sync 100 259"},
        {"a shell's words are left alone", "xdotool mousemove --sync 100 259 && xdotool click 1",
         "xdotool mousemove --sync 100 259 && xdotool click 1"},
        {"another program", "xprop -root", "xprop -root"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuivraTesting::withoutIdleSyncs(c.command, 100, 259, 1275, 1018), c.run) << c.what;
}
