// A select pop-up keeps its window state under its caller's name, so that
// each caller's pop-up (plug-in presets, track presets) is placed and sized
// on its own, and is drawn in the browser's scheme.

#include "browsertesting.h"

#include "media/browser/mediabrowserscheme.h"
#include "media/browser/selectdialogs.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

namespace selectpopupnames
{

class SelectPopupNames : public BrowserTesting::BrowserDialogTest
{
protected:
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        useProgramTemplates({"SelectDialog", "SelectDialogFixedPosition", "TreeOnlyDialog"});
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
    }
    void TearDown() override
    {
        // Cleared first: the runner the test installs captures locals of its loop body by
        // reference, and those are gone by now.
        WzMedia::SelectDialogs::setPopupRunner(nullptr);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UDesktop::resetScreensForTesting();
        BrowserDialogTest::TearDown();
    }
};

TEST_F(SelectPopupNames, EachCallersPopupKeepsItsStateUnderTheCallersNameInTheBrowsersScheme)
{
    const URect placement(100, 100, 100, 100);
    for (const char* caller : {"PluginPresetsPopup", "TrackPresetsPopup"})
    {
        for (bool location : {false, true})
        {
            SCOPED_TRACE(std::string(caller) + (location ? " location" : " media"));
            WzMedia::MediaBrowserConfiguration configuration(caller);
            // Fresh for each combination of caller and dialog, so a runner that was not called
            // leaves an empty name, which cannot equal the caller's.
            std::string named;
            UScheme* drawnIn = nullptr;
            // The runner takes the place of the user: it is handed the pop-up, notes its settings
            // name and the scheme of its first view, and disposes of it without a choice.
            WzMedia::SelectDialogs::setPopupRunner(
                [&](UWindow& popup)
                {
                    named = AttributeTesting::utf8(popup.getSettingsName());
                    // If the first subview is missing or is not a UBaseView, drawnIn stays null
                    // instead of naming a wrong scheme.
                    if (auto* base = dynamic_cast<UBaseView*>(popup.getFirstSubView())) drawnIn = base->getScheme();
                    popup.dispose();
                });
            FPath* answer =
                location ? WzMedia::SelectDialogs::selectLocation(&configuration, WzMedia::kSelectPopup, &placement)
                         : WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectPopup, &placement);
            // Nothing was picked before the pop-up went, so both calls must answer null.
            EXPECT_EQ(answer, nullptr);
            EXPECT_EQ(named, caller);
            EXPECT_EQ(drawnIn, MediaBrowserScheme::instance());
        }
    }
}

} // namespace selectpopupnames
