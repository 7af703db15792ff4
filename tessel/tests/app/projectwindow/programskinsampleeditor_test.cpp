// The lower zone's audio editor as the program's own skin builds it: for an
// audio event the start-up's editor constructor makes the sample editor, and
// the skin's "AudioEditor" template gives it its waveform view, bound to the
// editor's controller. A click into it gives it the project window's
// commands (Delete silences its selection), a click elsewhere in the window
// gives them back to the window's own controller.

#include "frame/tests/gui/windows/windowtesting.h"
#include "tessel/tests/audio/audiotesting.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselection.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ubaseview.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The bottom of the editor page's name ("ProjectEditorPages": the label at 8, 8
// of height 16 under the editor view).
constexpr int32 kEditorPageNameBottom = 24;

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
        // It fills the template below the row of the editor's switches and
        // the time scale, which lie above it, none over another.
        EXPECT_EQ(viewer->getFrameRect().getWidth(), 640);
        EXPECT_EQ(viewer->getFrameRect().getHeight(), 156);
        CmArray rulers;
        built->findViewsOfClass("PTimeScaleView", rulers, true);
        ASSERT_EQ(rulers.count(), 1) << "the waveform has its time scale";
        // The scale scrolls inside a frame of its own, a view of the template.
        auto* ruler = static_cast<UView*>(rulers.at(0));
        while (ruler->getParent() && ruler->getParent() != built)
            ruler = ruler->getParent();
        // A view's frame in the template's own coordinates.
        auto inTemplate = [built](UView* view)
        {
            URect frame = view->getFrameRect();
            for (UView* above = view->getParent(); above && above != built; above = above->getParent())
                frame.offset(above->getFrameRect().left, above->getFrameRect().top);
            return frame;
        };
        URect rulerFrame = inTemplate(ruler);
        const URect viewerFrame = inTemplate(viewer);
        EXPECT_LE(rulerFrame.bottom, viewerFrame.top);
        EXPECT_EQ(rulerFrame.left, viewerFrame.left);
        EXPECT_EQ(rulerFrame.right, viewerFrame.right);
        CmArray switches;
        built->findViewsOfClass("UControl", switches, true);
        for (int32 i = 0; i < switches.count(); ++i)
        {
            auto* control = static_cast<UView*>(switches.at(i));
            if (ruler->isAncestorOf(control) || control == ruler) continue;
            const URect controlFrame = inTemplate(control);
            EXPECT_LE(controlFrame.bottom, rulerFrame.top) << "a switch over the time scale";
            // The editor lies over its page, whose name shows through the
            // editor's transparent top: no switch is drawn over it.
            EXPECT_GE(controlFrame.top, kEditorPageNameBottom) << "a switch over the editor page's name";
        }
        // The clip's second fills those 640 pixels, and stays so when the
        // editor fits its views to its scale.
        editor->refreshViews(false);
        EXPECT_NEAR(editor->getTimeScale()->getZoom(), 1.0 / 640.0, 1e-12);
        EXPECT_EQ(viewer->getFrameRect().getWidth(), 640);
        // Given the lower zone's size, as the project window gives it, both
        // follow its width and the waveform takes the height.
        built->setFrameRect(URect(0, 0, 1200, 300), false);
        EXPECT_EQ(viewer->getFrameRect().getWidth(), 1200);
        EXPECT_EQ(viewer->getFrameRect().getHeight(), 236);
        EXPECT_EQ(ruler->getFrameRect().getWidth(), 1200);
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

namespace
{

constexpr float kFocusClipRate = 44100.0f;
constexpr int64 kFocusClipFrames = 44100;

float focusClipSample(int64 k)
{
    return static_cast<float>(k + 1) * 1e-5f;
}

// The program skin loaded for the test, the one before put back after it.
class ProgramSkinEditorFocus : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        wizard = UIWizard::instance();
        before = wizard->peekDescription();
        if (before) before->retain();
        const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        ASSERT_TRUE(wizard->loadSkin(folder));
        folder->release();
    }
    void TearDown() override
    {
        wizard->setDescription(before);
        if (before) before->release();
        AudioFileTest::TearDown();
    }
    static bool takesFocus(const char8* templateName)
    {
        FTemplateNode* node = UIWizard::instance()->peekDescription()->findTemplate(templateName);
        return node && (node->getViewStyle() & FTemplateNode::kFocusController);
    }
    // The window's answer to the command, as the command manager asks the
    // front window.
    static int32 ask(UWindow& window, const char* what, GAction& action)
    {
        FMessage message(what);
        message.setObject("Action", &action, 0);
        return GCommandManager::ask(&window, message);
    }
    static std::vector<float> samplesOf(PAudioClip* clip)
    {
        AudioAccessor reader(clip->getCluster(), AudioCoding::kRead, 1);
        reader.setSampleFormat(AudioCoding::kFloat);
        reader.setSampleSize(32);
        std::vector<float> read(static_cast<size_t>(kFocusClipFrames));
        reader.setPosition(0);
        for (int64 done = 0; done < kFocusClipFrames;)
        {
            const int32 got = reader.readFrames(
                static_cast<int32>(std::min<int64>(4096, kFocusClipFrames - done)), read.data() + done);
            if (got <= 0) break;
            done += got;
        }
        return read;
    }

    UIWizard* wizard = nullptr;
    UIDescription* before = nullptr;
};

TEST_F(ProgramSkinEditorFocus, AClickIntoTheSampleEditorGivesItTheWindowsDeleteUntilAClickElsewhere)
{
    // Both templates take the controller focus on a click: the editor's for
    // itself, the project window's back for the window's own controller.
    ASSERT_TRUE(takesFocus("AudioEditor"));
    ASSERT_TRUE(takesFocus("ProjectEditor"));

    std::vector<float> samples(static_cast<size_t>(kFocusClipFrames));
    for (int64 k = 0; k < kFocusClipFrames; ++k)
        samples[static_cast<size_t>(k)] = focusClipSample(k);
    writeFile("clip.qraw", AudioTesting::rawFile(1, 32, 2, kFocusClipRate, kFocusClipFrames,
                                                 std::string(reinterpret_cast<const char*>(samples.data()),
                                                             samples.size() * sizeof(float))));
    GDocument document;
    auto* root = new MRoot(&document);
    auto* clip = new PAudioClip(open("clip.qraw"));
    auto* event = new MAudioEvent(clip);
    event->setLength(1.0);
    auto* rootContext = new MEditContext(root);
    auto* context = new MEditContext(*rootContext, event);
    CmArray contexts;
    contexts.add(context);
    MEditUnitController* unit =
        MEditorConstructor::findConstructorFor(event)->getEditUnitController(contexts);
    ASSERT_NE(unit, nullptr);
    auto* editor = new MTimeEditController;
    editor->addUnit(unit);

    // The project window: its own controller stands for the event area and
    // takes every Delete it is given; its content view is the window
    // template's (0..300: the event area), the editor is in the lower zone.
    WindowTesting::RecordingController windowController;
    windowController.answers["Interpret"] = 1;
    windowController.answers["CanInterpret"] = 1;
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(URect(0, 0, 640, 520), u"project");
    window->setController(static_cast<IController*>(&windowController));
    auto* content = new UBaseView(URect(0, 0, 640, 520));
    content->setController(&windowController, false);
    content->setFocusOnClick();
    content->addView(new UView(URect(0, 0, 640, 300)));
    UView* built = wizard->createView("AudioEditor", editor);
    ASSERT_NE(built, nullptr);
    built->setFrameRect(URect(0, 300, 640, 520), false);
    content->addView(built);
    window->addView(content);
    window->show();
    CmArray viewers;
    built->findViewsOfClass("PSampleViewer", viewers, true);
    ASSERT_EQ(viewers.count(), 1);
    auto* viewer = static_cast<PSampleViewer*>(viewers.at(0));
    const TTimeDomain& domain = viewer->getSampleDomain();
    viewer->getRangeSelection()->setRange(TTime(domain, 5000.0), TTime(domain, 6000.0));

    GAction remove("Edit", "Delete");
    UController::instance().setClickButtons(1);
    // Before any click the window's own controller has the commands.
    EXPECT_EQ(ask(*window, "CanInterpret", remove), 1);
    EXPECT_EQ(windowController.count("CanInterpret"), 1);

    // On the "Bars" label of the editor's tool row: no control takes it.
    window->onMouseDown(Veltraxon::Point(120, 310));
    window->onMouseUp(Veltraxon::Point(120, 310));
    EXPECT_EQ(window->getFocusController(), static_cast<IController*>(editor));
    EXPECT_EQ(ask(*window, "CanInterpret", remove), 1);
    EXPECT_EQ(ask(*window, "Interpret", remove), 1);
    EXPECT_EQ(windowController.count("CanInterpret"), 1) << "the event area was asked";
    EXPECT_EQ(windowController.count("Interpret"), 0) << "the event area was asked";
    const std::vector<float> after = samplesOf(clip);
    for (int64 k = 5000; k < 6000; ++k)
        ASSERT_EQ(after[static_cast<size_t>(k)], 0.0f) << k;
    EXPECT_FLOAT_EQ(after[100], focusClipSample(100));
    EXPECT_FLOAT_EQ(after[30000], focusClipSample(30000));

    // A click in the event area: Delete is the event area's again, with
    // the editor's range still selected.
    viewer->getRangeSelection()->setRange(TTime(domain, 20000.0), TTime(domain, 21000.0));
    window->onMouseDown(Veltraxon::Point(100, 100));
    window->onMouseUp(Veltraxon::Point(100, 100));
    EXPECT_EQ(window->getFocusController(), nullptr);
    EXPECT_EQ(ask(*window, "Interpret", remove), 1);
    EXPECT_EQ(windowController.count("Interpret"), 1);
    EXPECT_FLOAT_EQ(samplesOf(clip)[20500], focusClipSample(20500)) << "the editor silenced it";

    window->removeView(content);
    content->release();
    window->hide();
    window->setController(static_cast<IController*>(nullptr));
    window->release();
    UPlatformDisplay::set(nullptr);
    editor->releaseRef();
    context->releaseRef();
    rootContext->releaseRef();
    event->releaseRef();
    clip->releaseRef();
    root->releaseRef();
}

} // namespace
