// The lower zone's audio editor as the program's own skin builds it: for an
// audio event the start-up's editor constructor makes the sample editor, and
// the skin's "AudioEditor" template gives it its waveform view, bound to the
// editor's controller.

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "gui/application/gdocument.h"
#include "gui/description/uidescription.h"
#include "gui/guistubs/ucontrol.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"

#include <filesystem>

#include <gtest/gtest.h>

TEST(ProgramSkinSampleEditor, AnAudioEventOpensTheSampleEditorWithItsWaveformView)
{
    FInitializer::runAll();
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    GDocument document;
    auto* root = new MRoot(&document);
    auto* file = new AudioFile(nullptr, true);
    file->setSampleRate(44100.0f);
    file->setFrameCount(44100);
    auto* clip = new PAudioClip(file);
    file->releaseRef();
    auto* event = new MAudioEvent(clip);
    event->setLength(1.0);
    auto* rootContext = new MEditContext(root);
    auto* context = new MEditContext(*rootContext, event);
    {
        MEditorConstructor* constructor = MEditorConstructor::findConstructorFor(event);
        ASSERT_NE(constructor, nullptr);
        ASSERT_STREQ(constructor->getCategory(), "audio");
        CmArray contexts;
        contexts.add(context);
        MEditUnitController* unit = constructor->getEditUnitController(contexts);
        ASSERT_NE(unit, nullptr);
        ASSERT_TRUE(unit->isA("PSampleEditController"));
        auto* editor = new MTimeEditController;
        // The editor takes over the unit's reference.
        editor->addUnit(unit);
        UView* built = wizard->createView("AudioEditor", editor);
        ASSERT_NE(built, nullptr);
        CmArray viewers;
        built->findViewsOfClass("PSampleViewer", viewers, true);
        ASSERT_EQ(viewers.count(), 1);
        auto* viewer = static_cast<PSampleViewer*>(viewers.at(0));
        EXPECT_EQ(viewer->getClip(), clip);
        EXPECT_EQ(viewer->getSampleController(), unit);
        EXPECT_EQ(static_cast<PSampleEditController*>(unit)->getViewer(), viewer);
        // It fills the template below the row of the editor's switches.
        EXPECT_EQ(viewer->getFrameRect().getWidth(), 640);
        EXPECT_EQ(viewer->getFrameRect().getHeight(), 200);
        // The clip's second fills those 640 pixels, and stays so when the
        // editor fits its views to its scale.
        editor->refreshViews(false);
        EXPECT_NEAR(editor->getTimeScale()->getZoom(), 1.0 / 640.0, 1e-12);
        EXPECT_EQ(viewer->getFrameRect().getWidth(), 640);
        // The switches are bound to the editor's values by name.
        UValueContainer& values = static_cast<PSampleEditController*>(unit)->getValues();
        CmArray controls;
        built->findViewsOfClass("UControl", controls, true);
        for (const char8* name : {"syncTempo", "bars", "warpPreset", "QuantizeMode", "quantize", "swing",
                                  "selectWarpTool", "transposeLock", "reverseAudio"})
        {
            bool found = false;
            for (int32 i = 0; i < controls.count(); ++i)
                found = found || static_cast<UControl*>(controls.at(i))->getValue() == values.findValue(name);
            EXPECT_TRUE(found) << name;
        }
        built->release();
        editor->releaseRef();
    }
    context->releaseRef();
    rootContext->releaseRef();
    event->releaseRef();
    clip->releaseRef();
    root->releaseRef();
    wizard->setDescription(before);
    if (before) before->release();
}
