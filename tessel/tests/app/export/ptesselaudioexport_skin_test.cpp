// The program skin's export dialog: the project mixdown's controller gets a
// progress bar bound to its "progressbar" value, below the options and
// above the buttons, and its "Cancel" reads "Abort" while an export runs;
// the plain mixdown's dialog has no bar.

#include "app/export/ptesselaudioexport.h"

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// The controls of the built dialog bound to a value of that name.
int32 tesselSkinControlsOf(UView* dialog, PAudioExportController& controller, const char8* name)
{
    UValue* value = controller.findValue(name);
    if (!value) return 0;
    CmArray controls;
    controls.ownership = 0;
    dialog->findViewsOfClass("UControl", controls, true);
    int32 found = 0;
    for (int32 i = 0; i < controls.count(); ++i)
        if (static_cast<UControl*>(controls.at(i))->getValue() == value) ++found;
    return found;
}

} // namespace

TEST(TesselExportSkin, OnlyTheProjectMixdownsDialogShowsAProgressBar)
{
    FInitializer::runAll();
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    for (bool project : {true, false})
    {
        SCOPED_TRACE(project ? "project mixdown" : "plain mixdown");
        PAudioExportController* controller =
            project ? new PTesselAudioExportController(false) : new PAudioExportController;
        controller->setNoDefaults(true);
        ASSERT_TRUE(controller->initValues());
        UView* dialog = wizard->createView("AudioExportDialog", controller);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(tesselSkinControlsOf(dialog, *controller, "progressbar"), project ? 1 : 0);
        EXPECT_EQ(tesselSkinControlsOf(dialog, *controller, "Cancel"), 1);
        if (project)
        {
            CmArray bars;
            bars.ownership = 0;
            dialog->findViewsOfClass("UControl", bars, true);
            for (int32 i = 0; i < bars.count(); ++i)
            {
                auto* bar = static_cast<UControl*>(bars.at(i));
                if (bar->getValue() != controller->findValue("progressbar")) continue;
                // Inside the dialog, across its width, clear of the buttons.
                const URect frame = bar->getFrameRect();
                EXPECT_GE(frame.left, 0);
                EXPECT_LE(frame.right, dialog->getFrameRect().getWidth());
                EXPECT_GT(frame.getWidth(), 400);
                EXPECT_LE(frame.bottom, 326);
            }
        }
        if (project)
        {
            // The dialog's "Cancel" reads "Abort" while the export runs.
            auto* own = static_cast<PTesselAudioExportController*>(controller);
            ASSERT_NE(own->getCancelButton(), nullptr);
            own->beginExport();
            EXPECT_EQ(utf8Of(own->getCancelButton()->getTitle()), "Abort");
            EXPECT_FALSE(controller->findValue("AudioExportFileName")->isEnabled());
            own->endExport();
            EXPECT_EQ(utf8Of(own->getCancelButton()->getTitle()), "Cancel");
            EXPECT_TRUE(controller->findValue("AudioExportFileName")->isEnabled());
        }
        dialog->release();
        controller->release();
    }
    wizard->setDescription(before);
    if (before) before->release();
}
