// The panel strip's window factory and the strip value names.

#include "model/devices/studio/ppanelstrip.h"

#include "base/object/finitializer.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "studiotesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace StudioTesting;

namespace
{

// The strip window's class as the mixer makes it.
class PPanelStrip : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(PPanelStrip, UWindow)

    PPanelStrip() : UWindow(URect{0, 0, 300, 120}, 0, u"Strip") {}
    CmObject* clone() const override { return nullptr; }
};

// Has a class identity of its own, which lets a test tell an exact class match from mere descent.
class DerivedStrip : public PPanelStrip
{
    CM_DECLARE_CLASS_IDENTITY(DerivedStrip, PPanelStrip)
};

// The counter sits in a function so that the maker, a lambda without captures, can reach it. It
// outlives a single test, hence the reset in SetUp.
int& panelStripMade()
{
    static int made = 0;
    return made;
}

// Installs a maker that builds the local strip class and counts its calls, so tests can tell a
// newly built window from one that was already open.
class PPanelStripTest : public StudioTest
{
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        panelStripMade() = 0;
        PPanelMaker::setPanelsWindowMaker(
            []() -> UWindow*
            {
                ++panelStripMade();
                return new PPanelStrip;
            });
    }
    void TearDown() override
    {
        // The window is closed first, while the base fixture's studio still exists. The maker is a
        // static setting that would otherwise carry over into later tests, so it is cleared too.
        if (UWindow* open = studio->getPanelsWindow()) open->close();
        PPanelMaker::setPanelsWindowMaker(nullptr);
        StudioTest::TearDown();
    }
};

} // namespace

TEST_F(PPanelStripTest, TheFactoryLivesInTheWindowManagerForTheRun)
{
    // The factory is registered for the whole process and may already be there from start-up or an
    // earlier test. The state is noted here and put back at the end.
    const bool hadOne = PPanelStripFactory::instance() != nullptr;
    PPanelStripFactory::install();
    PPanelStripFactory* factory = PPanelStripFactory::instance();
    ASSERT_NE(factory, nullptr);
    // A second install keeps the existing factory instead of replacing it, so pointers taken
    // earlier stay valid.
    PPanelStripFactory::install();
    EXPECT_EQ(PPanelStripFactory::instance(), factory);
    EXPECT_EQ(UWindowManager::instance()->findFactory("PPanelStrip"), factory);
    EXPECT_TRUE(factory->isA("UWindowFactory"));
    EXPECT_STREQ(factory->className(), "PPanelStripFactory");
    EXPECT_STREQ(factory->getID(), "PPanelStrip");
    // Removing has to clear both ways of finding the factory, its own instance pointer and the
    // window manager's lookup by name.
    PPanelStripFactory::remove();
    EXPECT_EQ(PPanelStripFactory::instance(), nullptr);
    EXPECT_EQ(UWindowManager::instance()->findFactory("PPanelStrip"), nullptr);
    if (hadOne) PPanelStripFactory::install();
}

TEST_F(PPanelStripTest, TheStartUpRecordsMakeTheFactory)
{
    // Goes through the registered start-up records instead of calling install, so it fails if the
    // factory's record is absent.
    FInitializer::runAll();
    PPanelStripFactory* factory = PPanelStripFactory::instance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(UWindowManager::instance()->findFactory("PPanelStrip"), factory);
}

TEST_F(PPanelStripTest, OnlyAWindowOfExactlyTheStripClassIsTheFactorys)
{
    PPanelStripFactory factory;
    auto* strip = new PPanelStrip;
    auto* derived = new DerivedStrip;
    auto* plain = new UWindow(URect{0, 0, 10, 10}, 0, u"Plain");
    EXPECT_TRUE(factory.ownsWindow(strip));
    EXPECT_TRUE(factory.ownsWindowForContext(strip, nullptr));
    // DerivedStrip is a PPanelStrip by inheritance, yet it is refused: the class must match
    // exactly. Null is answered with false.
    EXPECT_FALSE(factory.ownsWindow(derived));
    EXPECT_FALSE(factory.ownsWindow(plain));
    EXPECT_FALSE(factory.ownsWindow(nullptr));
    // These windows were not opened through the studio, so the test gives up its own references
    // instead of closing them.
    strip->releaseRef();
    derived->releaseRef();
    plain->releaseRef();
    // The factory lives on the stack, so the window manager must not hold a pointer to it once the
    // test returns.
    UWindowManager::instance()->removeFactory(&factory);
}

TEST_F(PPanelStripTest, CreatingShowsThePanelsOnceAndFindsTheOpenStrip)
{
    PPanelStripFactory factory;
    // The window is made through the studio's panels window, which calls the fixture's maker. That
    // is why the counter rises to 1 and the studio reports the same window.
    UWindow* made = factory.createWindow(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(panelStripMade(), 1);
    EXPECT_EQ(made, studio->getPanelsWindow());
    EXPECT_TRUE(made->isVisible());
    // Open: the same window, nothing new.
    EXPECT_EQ(factory.createWindow(nullptr), made);
    EXPECT_EQ(panelStripMade(), 1);

    // Without a maker nothing opens and the answer is null.
    made->close();
    EXPECT_EQ(studio->getPanelsWindow(), nullptr);
    PPanelMaker::setPanelsWindowMaker(nullptr);
    EXPECT_EQ(factory.createWindow(nullptr), nullptr);
    UWindowManager::instance()->removeFactory(&factory);
}

// Needs no studio, since the lookup depends on the tag alone.
TEST(PPanelStripNames, TheTagTable)
{
    // The names cover two separate ranges, 1024 to 1031 and 4000 to 4038. The last rows test the
    // neighbours on both sides of each range, along with 0 and a negative tag.
    const std::pair<int, const char*> names[] = {
        {1024, "name"},
        {1025, "volume"},
        {1026, "pan"},
        {1027, "mute"},
        {1028, "solo"},
        {1029, "fxActive"},
        {1030, "eqActive"},
        {1031, "insert"},
        {4000, "selected"},
        {4001, "monitor"},
        {4002, "recordEnable"},
        {4003, "streamCount"},
        {4004, "program"},
        {4005, "bank"},
        {4006, "channel"},
        {4007, "input"},
        {4008, "output"},
        {4009, "meter"},
        {4010, "meterMax"},
        {4011, "clip"},
        {4012, "peak"},
        {4013, "write"},
        {4014, "read"},
        {4015, "start"},
        {4016, "stop"},
        {4017, "forward"},
        {4018, "rewind"},
        {4019, "record"},
        {4020, "punchIn"},
        {4021, "punchOut"},
        {4022, "cycle"},
        {4023, "time"},
        {4024, "displayTime"},
        {4025, "timeFormat"},
        {4026, "tempo"},
        {4027, "signature"},
        {4028, "punchInTime"},
        {4029, "punchOutTime"},
        {4030, "cycleLeftTime"},
        {4031, "cycleRightTime"},
        {4032, "preRoll"},
        {4033, "postRoll"},
        {4034, "syncActive"},
        {4035, "syncSource"},
        {4036, "editMode"},
        {4037, "usePreRoll"},
        {4038, "usePostRoll"},
        // Around both parts: the empty text.
        {1023, ""},
        {1032, ""},
        {3999, ""},
        {4039, ""},
        {0, ""},
        {-1, ""},
    };
    for (const auto& [tag, name] : names)
    {
        SCOPED_TRACE(tag);
        const char* found = getStripValueName(tag);
        // An unknown tag gives an empty text and not null, so callers may use the result as a
        // string without a check.
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found, name);
    }
}
