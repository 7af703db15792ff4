/*
 * Builds the setup dialog on a headless display and checks its controls and what its buttons do to
 * the setup, the stored defaults and the document's modified flag. The tests change values through
 * the dialog's controller, then press a button by setting the value behind it; no modal loop runs.
 * The display has to be in place before the dialog is built and stay until it is released.
 */
#include "app/setupdialog/parrangesetupdialog.h"

#include "tessel/tests/app/project/arrangementtesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/setupdialog/parrangesetupcontroller.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uview.h"
#include "platform/display/display.h"
#include "transportdevices/ttimecontrol.h"

#include <cstdlib>
#include <functional>

namespace
{

class SetupDialogTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        UPlatformDisplay::set(&display);
        document = new PArrangement(nullptr);
        FDefaultPool::instance()->removeDefaults(PArrangeSetup::kDefaultsGroup);
        dialog = new PArrangeSetupDialog(document);
    }
    void TearDown() override
    {
        // The dialog goes first, while the document it was built on and the display still exist.
        dialog->release();
        document->releaseRef();
        FDefaultPool::instance()->removeDefaults(PArrangeSetup::kDefaultsGroup);
        UPlatformDisplay::set(nullptr);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // Views of a kind anywhere in the dialog.
    template <class View>
    int32 countViews(UView* in)
    {
        // Counts children at every depth but not the starting view. The cast also accepts classes
        // derived from the wanted one.
        int32 found = 0;
        for (UView* child : in->subViews())
        {
            if (dynamic_cast<View*>(child)) ++found;
            found += countViews<View>(child);
        }
        return found;
    }
    // Presses the button of the dialog's row whose value has the tag.
    void press(int32 tag)
    {
        // A std::function, because the lambda has to call itself by name for nested views.
        std::function<UControl*(UView*)> find = [&](UView* in) -> UControl* {
            for (UView* child : in->subViews())
            {
                // A control may have no value, so that is tested before the tag is read.
                if (auto* control = dynamic_cast<UControl*>(child);
                    control && control->getValue() && control->getValue()->getTag() == tag)
                    return control;
                if (UControl* deeper = find(child)) return deeper;
            }
            return nullptr;
        };
        UControl* button = find(dialog->getButtonRow());
        // The assertion leaves only this helper; the calling test goes on and fails at its checks
        // of the answer.
        ASSERT_NE(button, nullptr) << tag;
        button->getValue()->setValue(1);
    }

    Platform::HeadlessDisplay display;
    PArrangement* document = nullptr;
    PArrangeSetupDialog* dialog = nullptr;
};

// The defaults pool closes when a program start-up test in this process
// ends: the checks of stored defaults run in a fresh process of their own.
void inFreshSetupDialogProcess(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body ends the child through exit(), so TearDown does not run there. The exit status
    // tells the parent whether an expectation failed.
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

TEST_F(SetupDialogTest, TheDialogShowsTheSetupsControls)
{
    Veltraxon::String title(dialog->getTitle());
    title.toMultiByte(65001);
    EXPECT_STREQ(title.text8(), "Project Setup");
    EXPECT_EQ(dialog->getFrameRect().getWidth(), PArrangeSetupDialog::kWidth);
    // One each for start, length and display offset.
    EXPECT_EQ(countViews<TTimeControl>(dialog), 3);
    // Frame rate, display format, rate, size, pan law; no file types
    // without an audio device.
    EXPECT_EQ(countViews<UOptionMenu>(dialog), 5);
    EXPECT_TRUE(dialog->hasButtons());
}

TEST_F(SetupDialogTest, OkAppliesAndCancelLeavesEverythingAlone)
{
    inFreshSetupDialogProcess([&] {
        PArrangeSetup* setup = document->getSetup();
        const PArrangeSetup before = *setup;
        PArrangeSetupController* controller = dialog->getController();
        controller->findValue("framerate")->setValue(0);
        controller->update(controller->findValue("framerate"), 1);
        press(PArrangeSetupDialog::kCancelTag);
        EXPECT_EQ(dialog->getModalAnswer(), PArrangeSetupDialog::kCancelTag);
        EXPECT_EQ(setup->frameType, before.frameType);
        EXPECT_EQ(FDefaultPool::instance()->getDefaults(PArrangeSetup::kDefaultsGroup, 0, false), nullptr);
        EXPECT_FALSE(document->isModified());

        // The cancelled dialog is replaced, since its values still hold the dropped frame rate.
        // The new one starts from the unchanged setup.
        dialog->release();
        dialog = new PArrangeSetupDialog(document);
        controller = dialog->getController();
        // Unlike the first half there is no update() here: OK must store the value even if the
        // controller was not told of the edit.
        controller->findValue("framerate")->setValue(0);
        press(PArrangeSetupDialog::kOkTag);
        EXPECT_EQ(dialog->getModalAnswer(), PArrangeSetupDialog::kOkTag);
        EXPECT_EQ(setup->frameType, TTimeDomain::kFrames24);
        EXPECT_NE(FDefaultPool::instance()->getDefaults(PArrangeSetup::kDefaultsGroup, 0, false), nullptr);
        EXPECT_TRUE(document->isModified());
    });
}
