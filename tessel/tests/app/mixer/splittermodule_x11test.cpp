// The program with and without the channel-splitter module beside it: the
// build puts velmora.bundle beside the program; a copy of the program's
// folder without it starts the program on its own splitter. A user sees the
// same project window either way, and nothing is said.
#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/mixer/programwithoutmodule.h"

#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace
{

namespace fs = std::filesystem;

class SplitterModuleOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    SplitterModuleOnX11() : ProgramOnDisplay("splittermodule") {}

    bool grab(const std::string& window, Platform::Image& shot)
    {
        return QuivraTesting::grabWindow(display(), std::stoul(window), shot);
    }

    template <typename Check>
    static bool waitUntil(Check check, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return check();
    }
};

TEST_F(SplitterModuleOnX11, TheProjectWindowIsTheSameWithAndWithoutTheModuleBesideTheProgram)
{
    const fs::path program = fs::absolute(QUIVRA_PROGRAM);
    ASSERT_TRUE(fs::exists(program.parent_path() / "velmora.bundle/Contents/x86_64-linux/velmora.so"))
        << "the build puts the module beside the program";
    Platform::Image withModule;
    for (const bool beside : {true, false})
    {
        SCOPED_TRACE(beside ? "with the module" : "without the module");
        programPath = beside ? program.string()
                             : QuivraTesting::programWithoutTheModule(program.string(), temp.at("program"));
        start();
        const std::string window = findWindow();
        ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        Platform::Image shot;
        if (beside)
        {
            // Settled: two pictures a moment apart are the same.
            Platform::Image before;
            EXPECT_TRUE(waitUntil(
                [&]
                {
                    const bool same = grab(window, shot) && !before.isEmpty() &&
                                      QuivraTesting::countDifferences(before, shot) == 0;
                    before = shot;
                    return same;
                },
                30));
            withModule = shot;
        }
        else
        {
            // Two things differ from run to run whatever the splitter: the
            // free recording time in the status line follows the free disk
            // space, and the project cursor may stand a few pixels apart or,
            // under the window manager, be drawn in its other shade (a column
            // as high as the event area, about 540 pixels). Together they are
            // several hundred pixels; a window laid out differently differs in
            // thousands.
            constexpr long kRunToRun = 1000;
            auto near = [&]
            {
                const long differing = QuivraTesting::countDifferences(shot, withModule);
                return differing >= 0 && differing <= kRunToRun;
            };
            EXPECT_TRUE(waitUntil([&] { return grab(window, shot) && near(); }, 30))
                << QuivraTesting::countDifferences(shot, withModule) << " pixels differ";
        }
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "") << "nothing is said either way";
    }
}

} // namespace
