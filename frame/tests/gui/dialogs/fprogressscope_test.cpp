// The progress scope on the host's real progress display: what the scope
// opens and what its end closes, and that a quit in progress opens nothing.

#include "../windows/windowtesting.h"

#include "base/notify/fhostclasses.h"
#include "base/progress/fprogressscope.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/uplugprogress.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

using namespace WindowTesting;

namespace
{

// Every test starts with the default schemes and a registered host progress class. TearDown clears
// the quit flag and the current scheme, because both outlive a test and would change how the next
// one opens its windows.
class ProgressScopeTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        // Registered at start-up; a test program may not have run the registrars.
        if (Veltraxon::FUnknown* probe = FHostClasses::getInstance(Veltraxon::IProgress::iid))
            probe->release();
        else
            UPlugProgress::registerHostClass();
    }
    void TearDown() override
    {
        UController::instance().setQuitRequested(false);
        UScheme::setCurrent(nullptr);
        WindowFixture::TearDown();
    }

    // The cast checks nothing, so it is valid only while the scope's object is the host's
    // UPlugProgress. A null progress stays null, which is why callers test the result before using
    // it.
    static UPlugProgress* hostObjectOf(const FProgressScope& scope)
    {
        return static_cast<UPlugProgress*>(scope.getProgress());
    }
};

} // namespace

TEST_F(ProgressScopeTest, OpensTheDisplayOfItsModeAndItsEndClosesIt)
{
    struct Case
    {
        int32 mode;
        int32 styleFlags;
        bool multiStep;
    };
    for (const Case& c : {Case{1, 0x10, false}, Case{3, 0x4, false}, Case{2, 0, true}})
    {
        SCOPED_TRACE(c.mode);
        // Taken before the scope exists, so the count after the block also catches a leftover
        // window with some other title.
        const int32 windowsBefore = UDesktop::countWindows();
        {
            // The inner block ends the scope's life before the last two checks, which look at what
            // its destructor left.
            FProgressScope scope(u"Importing", c.mode);
            UPlugProgress* host = hostObjectOf(scope);
            ASSERT_NE(host, nullptr);
            UProgressDialog* dialog = host->getDialog();
            ASSERT_NE(dialog, nullptr) << "the scope starts the display";
            EXPECT_EQ(dialog->isA("UMultiStepProgressDialog"), c.multiStep);
            if (!c.multiStep)
            {
                EXPECT_EQ(dialog->getStyleFlags(), c.styleFlags);
            }
            // The second start is refused with 4 and must leave the first dialog alone: the lookup
            // below still finds it under "Importing".
            EXPECT_EQ(host->start(1, u"Again", nullptr), 4) << "one display per object";
            dialog->show();
            EXPECT_EQ(UDesktop::findWindowByTitle(u"Importing"), dialog);
        }
        EXPECT_EQ(UDesktop::findWindowByTitle(u"Importing"), nullptr) << "the scope's end closes it";
        EXPECT_EQ(UDesktop::countWindows(), windowsBefore);
    }
}

TEST_F(ProgressScopeTest, WhileAQuitIsRequestedNothingOpens)
{
    // Must come before the scope is built, because its constructor is what starts the display.
    UController::instance().setQuitRequested(true);
    {
        FProgressScope scope(u"Late", 1);
        ASSERT_NE(hostObjectOf(scope), nullptr) << "the host still answers";
        EXPECT_EQ(hostObjectOf(scope)->getDialog(), nullptr);
        EXPECT_EQ(UDesktop::findWindowByTitle(u"Late"), nullptr);
    }
}
