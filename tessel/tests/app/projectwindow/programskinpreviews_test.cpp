// The track preset previews as the program's own skin builds them: the
// preview pane holds the view of the preview in use, and both of its
// templates bind their switches to the preview's values by name.

#include "audio/media/ppreviewcontrollerbase.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "media/previews/ppreviewcontainer.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/tracklist/ttpreviewcontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/urect.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"

#include <filesystem>

#include <gtest/gtest.h>

// Builds the full and the compact preview view from the program's skin and checks by pointer that
// some control in each shows the pane's own values. The pane finds the preview controller by its
// key, the controller builds a view for a given area, and the pane's value container joins them by
// name. Registrations must therefore run before the pane is asked, and the skin must be loaded
// before a view is built.
TEST(ProgramSkinPreviews, BothPreviewTemplatesBindTheirSwitchesToThePreviewsValues)
{
    FInitializer::runAll();
    WzMedia::registerTrackPresetPreviews();
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    auto* pane = new WzMedia::PPreviewContainer;
    // The controller stays the pane's and is not released here; it is usable until the pane goes.
    auto* preview = dynamic_cast<WzMedia::TTPreviewController*>(pane->findController("TrackPreset|Midi"));
    ASSERT_NE(preview, nullptr);
    // Flag 0 builds the full view and 1 the compact one, both with the same pane and controller.
    for (int32 flags : {0, 1})
    {
        SCOPED_TRACE(flags ? "compact" : "full");
        const URect area(0, 0, 280, 40);
        UView* built = preview->createView(area, flags);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getFrameRect(), area);
        CmArray controls;
        controls.ownership = 0;
        built->findViewsOfClass("UControl", controls, true);
        for (const char8* name : {"midiinput", "setpath", "playing", "activity"})
        {
            // Looked up only after createView, since building the template is what makes the
            // values.
            UValue* value = pane->getValues()->findValue(name);
            ASSERT_NE(value, nullptr) << name << ": made when the template asked for it";
            bool found = false;
            for (int32 i = 0; i < controls.count(); ++i)
                found = found || static_cast<UControl*>(controls.at(i))->getValue() == value;
            EXPECT_TRUE(found) << name;
        }
        built->release();
    }
    pane->releaseRef();
    wizard->setDescription(before);
    if (before) before->release();
}
