// The runner of the plain modal windows: the window's view in a dialog with
// the window's title, held until the user closes it, and given back to the
// window however the dialog ends.

#include "../windows/windowtesting.h"

#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/umodalwindowdialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/umodalwindow.h"

#include <gtest/gtest.h>

#include <string>

using namespace WindowTesting;

namespace
{

class ModalWindowRunner : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        before = UModalWindow::setRunner(nullptr);
    }
    void TearDown() override
    {
        UModalWindow::setRunner(before);
        UModalDialog::setRunner(nullptr);
        UScheme::setCurrent(nullptr);
        WindowFixture::TearDown();
    }
    UModalWindow::Runner before = nullptr;
};

// What the user saw while the dialog ran.
struct Seen
{
    bool isRunnersDialog = false;
    std::u16string title;
    bool holdsView = false;
    bool windowShown = true;
    bool hasOk = false;
};

} // namespace

// Whether the user presses OK or closes the dialog by its close box, the
// caller is held while the dialog shows the window's view (the bare window
// is not shown beside it), and the window has its view back afterwards,
// with its frame.
TEST_F(ModalWindowRunner, TheWindowsViewIsShownInADialogAndGivenBackHoweverItEnds)
{
    for (const bool pressOk : {true, false})
    {
        SCOPED_TRACE(pressOk ? "OK" : "close box");
        UModalWindowDialog::install();
        auto* window = new UModalWindow(URect{0, 0, 1, 1}, u"Mixer Warnings");
        auto* content = new UView(URect{0, 0, 600, 250});
        window->setContentView(content);
        Seen seen;
        int32 runs = 0;
        UModalDialog::setRunner(
            [&](UModalDialog& shown)
            {
                ++runs;
                seen.isRunnersDialog = shown.isA("UModalWindowDialog");
                seen.title = shown.getTitle().text16() ? shown.getTitle().text16() : u"";
                seen.holdsView = content->getWindow() == &shown;
                seen.windowShown = window->isVisible();
                UControl* ok = shown.findControlByTag(UModalDialog::kOkTag);
                seen.hasOk = ok != nullptr;
                if (pressOk && ok)
                    shown.update(ok->getValue(), 0);
                else
                    shown.close();
                return shown.getModalAnswer();
            });
        window->runModal();
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(seen.isRunnersDialog);
        EXPECT_EQ(seen.title, u"Mixer Warnings");
        EXPECT_TRUE(seen.holdsView);
        EXPECT_FALSE(seen.windowShown);
        EXPECT_TRUE(seen.hasOk);
        EXPECT_EQ(window->getFirstSubView(), content) << "the view is the window's again";
        EXPECT_EQ(content->getFrameRect(), (URect{0, 0, 600, 250}));
        EXPECT_FALSE(window->isAttached());
        window->releaseRef();
    }
}

// A window without a view still gets a dialog the user can close.
TEST_F(ModalWindowRunner, AWindowWithoutAViewStillHoldsTheCallerUntilClosed)
{
    UModalWindowDialog::install();
    auto* window = new UModalWindow(URect{0, 0, 1, 1}, u"Empty");
    int32 runs = 0;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            ++runs;
            shown.close();
            return 0;
        });
    window->runModal();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(window->getFirstSubView(), nullptr);
    window->releaseRef();
}
