// The sample editor's controller and viewer over a real float clip: the
// values the controller offers, the warp conversion, the vertical scroll
// range and the restored display state, its messages, the editor
// constructor that start-up registers, and the viewer's selection, snapping,
// waveform options and edits.

#include "events/playertesting.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/events/pregionclip.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/images/audioimage.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/pstretchsetup.h"
#include "audio/warp/twarpscale.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "editors/sampleeditor/pgriddefinitiontool.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "events/waveformtesting.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollbar.h"
#include "gui/windows/uclipboard.h"
#include "model/contexts/mcontext.h"
#include "model/events/mpartevent.h"
#include "testsupport/childprocess.h"
#include "testsupport/translationtesting.h"
#include "audio/pool/ppool.h"

#include <filesystem>

#include "gui/views/uwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using PlayerTesting::kRate;

// One second of audio. Spread over the default viewer width of 441 pixels it gives 100 samples a
// pixel, a ratio that several expected pixel positions below are worked out from.
constexpr int64 kFrames = 44100;

// Fixture with one clip, one event that plays part of it, and the contexts a controller is made
// in. The controller and viewer are not made in SetUp, so that a test can first change the clip or
// the shared tool state that the controller's constructor reads. A test makes them with open() or
// openViewer(), and TearDown releases whatever these pointers still hold. A test that releases one
// of them itself must set the pointer to null.
class SampleEditorTest : public PlayerTesting::PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // Runs the start-up initializers. The editor constructor and the default settings group
        // that a later test looks up are registered this way, not by the fixture.
        FInitializer::runAll();
        clip = makeClip("clip.qraw", kFrames);
        // The event lies at 2.0 s, lasts 0.5 s and starts 0.25 s into the clip, so it plays the
        // clip from 0.25 s to 0.75 s. The time conversions and the shaded areas in the tests
        // follow from these three numbers.
        event = makeEvent(clip, 2.0, 0.5, 0.25);
        rootContext = new MEditContext(root);
        context = new MEditContext(*rootContext, event);
    }

    void TearDown() override
    {
        // Released from the inside out: the viewer was made by the controller, and the controller
        // was made with the context, which in turn was made from the root context. Viewer and
        // controller may be null because not every test opens them.
        if (viewer) viewer->releaseRef();
        if (controller) controller->releaseRef();
        context->releaseRef();
        rootContext->releaseRef();
        PlayerTest::TearDown();
    }

    // Edits the given event, or the fixture's own if none is given. The new controller overwrites
    // the pointer without releasing an earlier one, so a test that opens twice has to release the
    // first controller before the second call.
    PSampleEditController* open(MAudioEvent* on = nullptr)
    {
        controller = on || event ? new PSampleEditController(on ? on : event, context) : nullptr;
        return controller;
    }

    // Opens a controller first if the test has none yet, so calling this alone is enough. A
    // controller made by the test itself, for instance one on a bare clip, is kept and used.
    PSampleViewer* openViewer(int32 width = 441, int32 height = 200)
    {
        if (!controller) open();
        viewer = controller->makeViewer(Veltraxon::Rect(0, 0, width, height));
        return viewer;
    }

    // Reads the reply that a notified object leaves in the message as "Answer". In these tests 1
    // means yes or done and -1 means not available.
    int32 answer(FMessage& message)
    {
        // Starts at 0, which is therefore what a caller sees if the message holds no answer.
        int64 result = 0;
        message.getInt("Answer", result);
        return static_cast<int32>(result);
    }

    PAudioClip* clip = nullptr;
    MAudioEvent* event = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* context = nullptr;
    PSampleEditController* controller = nullptr;
    PSampleViewer* viewer = nullptr;
};

TEST_F(SampleEditorTest, TheValuesComeInTheirOrderWithTheClipsSettings)
{
    // A preset outside 0..6 is set to 4 before the value reads it.
    clip->setInt("Stretch Preset", 9);
    open();
    struct Row
    {
        int32 tag;
        const char8* name;
    };
    // The position in this table is the expected position in the container, and the tags are not
    // in ascending order. The first value has no name to look up here, so it is checked by its tag
    // alone.
    const Row rows[] = {{5002, nullptr},        {5005, "syncTempo"},      {5018, "transposeLock"},
                        {5017, "QuantizeMode"}, {5013, "selectWarpTool"}, {5014, "unStretch"},
                        {5015, "isStretched"},  {5008, "bars"},           {5010, "warpPreset"},
                        {5012, "swing"},        {5011, "quantize"},       {5019, "reverseAudio"}};
    UValueContainer& values = controller->getValues();
    ASSERT_EQ(values.countValues(), 12);
    for (int32 i = 0; i < 12; ++i)
    {
        const Row& row = rows[i];
        EXPECT_EQ(values.getValueAt(i)->getTag(), row.tag) << i;
        if (row.name)
        {
            EXPECT_EQ(controller->findValue(row.name), values.getValueAt(i)) << row.name;
        }
    }
    // The correction must reach the clip itself and not just the offered value: making the
    // controller has replaced the stored 9 by 4.
    EXPECT_EQ(clip->getStretchPreset(), 4);
    // "Mix" is preset 4.
    EXPECT_EQ(values.getIntValueOf("warpPreset"), 4);
    // A clip in seconds: no sync, swing disabled; no grid (8): index 0, no
    // quantize mode; the missing "unStretch" is made as 0.
    EXPECT_EQ(values.getIntValueOf("syncTempo"), 0);
    EXPECT_FALSE(values.findValue("swing")->isEnabled());
    EXPECT_EQ(values.getIntValueOf("quantize"), 0);
    EXPECT_EQ(values.getIntValueOf("QuantizeMode"), 0);
    // Starts at -1 so that a stored 0 can be told from a variable that was never written.
    int64 unStretch = -1;
    EXPECT_TRUE(clip->getInt("unStretch", unStretch));
    EXPECT_EQ(unStretch, 0);
    EXPECT_FALSE(values.findValue("unStretch")->isEnabled());
    // Before the viewer the scroll value reaches 10.
    EXPECT_EQ(controller->getVerticalScrollValue()->getMax(), 10);
}

// The index in the list is the clip's grid less 2: grid 4 is index 2 and grid 6 is index 4. Grid 8
// stands for no grid, so the mode is off and the index falls back to 0, which quantizeGrid() turns
// into grid 2 again.
TEST_F(SampleEditorTest, QuantizeIndexMapsToTheClipsGrid)
{
    struct Case
    {
        int32 clipGrid;
        int32 index;
        int32 mode;
        int32 grid;
    } cases[] = {{2, 0, 1, 2}, {4, 2, 1, 4}, {6, 4, 1, 6}, {8, 0, 0, 2}};
    for (const Case& c : cases)
    {
        clip->setQuantizeSettings(c.clipGrid, 0.25);
        clip->setQuantizeUsed(c.clipGrid != 8);
        // The settings are read when a controller is made, so each case needs a new one after the
        // clip has been changed.
        auto* made = new PSampleEditController(event, context);
        EXPECT_EQ(made->getValues().getIntValueOf("quantize"), c.index) << c.clipGrid;
        EXPECT_EQ(made->getValues().getIntValueOf("QuantizeMode"), c.mode) << c.clipGrid;
        EXPECT_EQ(made->quantizeGrid(), c.grid) << c.clipGrid;
        made->releaseRef();
    }
}

TEST_F(SampleEditorTest, TheWarpToolsModeWordAndTheToolsAreSetUp)
{
    // The mode word is static and outlives any controller. Its low five bits are first set to
    // 0x03, the exact opposite of the 0x1c expected afterwards, so that the check can't pass on a
    // value left over from an earlier test.
    PAudioWarpTool::setModeBits(0x1 | 0x2, true);
    PAudioWarpTool::setModeBits(0x4 | 0x8 | 0x10, false);
    open();
    EXPECT_EQ(PAudioWarpTool::getModeWord() & 0x1f, 0x1cu);
    // Range, warp and grid definition tools; the range tool is chosen.
    EXPECT_EQ(controller->countTools(), 3);
    // The casts bring both sides to the base class pointer that the controller hands out, so that
    // the comparison is one of the same pointer type.
    EXPECT_EQ(controller->getToolAt(2), static_cast<GTool*>(controller->getGridTool()));
    EXPECT_EQ(controller->getCurrentTool(), static_cast<GTool*>(controller->getRangeTool()));
    // "selectWarpTool" switches between the two.
    controller->getValues().findValue("selectWarpTool")->editValue(1);
    EXPECT_EQ(controller->getCurrentTool(), static_cast<GTool*>(controller->getWarpTool()));
    controller->getValues().findValue("selectWarpTool")->editValue(0);
    EXPECT_EQ(controller->getCurrentTool(), static_cast<GTool*>(controller->getRangeTool()));
}

TEST_F(SampleEditorTest, WarpConversionOnlyWithAScaleOrAStretchFactor)
{
    open();
    openViewer();
    TWarpContext none;
    // No warp scale and factor 1.0: times map 1:1.
    EXPECT_FALSE(controller->createWarpContext(none, false));
    // Without a warp the anchor in the second argument has no effect and the time comes back as it
    // went in.
    EXPECT_DOUBLE_EQ(controller->clipToProject(1.5, 0.0, true), 1.5);
    // The event starts at 2 s playing from 0.25 s of the clip.
    EXPECT_DOUBLE_EQ(controller->clipToProjectTime(0.5), 2.25);
    // The inverse of the line above: 2.0 + (0.5 - 0.25) = 2.25 going out, and 0.25 + (2.25 - 2.0)
    // = 0.5 coming back.
    EXPECT_DOUBLE_EQ(controller->projectToClipTime(2.25), 0.5);

    event->setStretchFactor(2.0);
    TWarpContext stretched;
    EXPECT_TRUE(controller->createWarpContext(stretched, false));
    // The second argument is the point that stays fixed while the rest is stretched: 1.5 lies 1.0
    // behind 0.5, which factor 2 makes 2.0, so the result is 2.5. The reverse divides the same
    // distance by the factor.
    EXPECT_DOUBLE_EQ(controller->clipToProject(1.5, 0.5, true), 0.5 + 2.0);
    EXPECT_DOUBLE_EQ(controller->projectToClip(2.5, 0.5, true), 1.5);
    // Editing mode 1 makes none unless forced.
    controller->setEditingMode(1);
    TWarpContext unforced;
    EXPECT_FALSE(controller->createWarpContext(unforced, false));
    TWarpContext forced;
    EXPECT_TRUE(controller->createWarpContext(forced, true));
}

TEST_F(SampleEditorTest, AClipWithoutEventHasNoZoomToEventAndMapsByFactorOne)
{
    controller = new PSampleEditController(clip, context);
    // The event plays the same clip, but this controller was made from the clip and doesn't know
    // the event. Its factor must not leak in, and even a forced request gives no warp context.
    event->setStretchFactor(3.0);
    TWarpContext warp;
    EXPECT_FALSE(controller->createWarpContext(warp, true));
    // Without an event there is neither a start at 2 s nor an offset of 0.25 s to apply, so clip
    // time and project time are the same.
    EXPECT_DOUBLE_EQ(controller->clipToProjectTime(0.5), 0.5);
    GAction action("Zoom", "Zoom to Event");
    FMessage query("CanInterpret");
    query.setObject("Action", &action, 0);
    controller->notify(query);
    EXPECT_EQ(answer(query), -1);
}

// Each channel gets an equal share of the height, and the range is half of what the zoomed share
// has in excess: with height 100, zoom 15 and two channels a share is 50, and (750 - 50) / 2 =
// 350. At zoom 0.9 the result is negative, (180 - 200) / 2 = -10, and the range becomes 0..0.
TEST_F(SampleEditorTest, VerticalScrollRangeFollowsHeightZoomAndChannels)
{
    struct Case
    {
        int32 height;
        double zoom;
        uint16 channels;
        int32 range; // -range..range; 0 for 0..0
    } cases[] = {
        {200, 1.0, 1, 0},                                          // d = 0
        {200, 3.0, 1, 200},                                        // (600 - 200) / 2
        {200, 3.0, 2, 100}, {100, 15.0, 2, 350}, {200, 0.9, 1, 0}, // d < 0
    };
    for (const Case& c : cases)
    {
        PAudioClip* own = makeClip("c" + std::to_string(c.channels) + ".qraw", 1000, c.channels);
        auto* made = new PSampleEditController(own, context);
        PSampleViewer* view = made->makeViewer(Veltraxon::Rect(0, 0, 400, c.height));
        view->getValueScale()->setZoom(c.zoom);
        // The viewer is handed its own scale again after the zoom was set on it directly, and the
        // range is then recomputed by an explicit call. No change notification is needed in this
        // test.
        view->setValueScale(view->getValueScale());
        made->updateVerticalScrollRange(false);
        UScrollValue* scroll = made->getVerticalScrollValue();
        EXPECT_EQ(scroll->getMin(), -c.range) << c.height << " " << c.zoom << " " << c.channels;
        EXPECT_EQ(scroll->getMax(), c.range) << c.height << " " << c.zoom << " " << c.channels;
        EXPECT_EQ(scroll->getLineStep(), 10);
        EXPECT_EQ(scroll->getPageStep(), 50);
        view->releaseRef();
        made->releaseRef();
    }
}

// The cases run on one viewer and build on each other. The zoom is held within 0.9..15 and the
// scroll within the range that this zoom leaves: at 200 pixels and zoom 15 it is (3000 - 200) / 2
// = 1400 either way. The third case expects 15.0 because a zoom that is not a number leaves the
// one from the case before in place.
TEST_F(SampleEditorTest, RestoredDisplayStateIsKeptWithinItsLimits)
{
    openViewer(400, 200);
    struct Case
    {
        double zoom;
        int32 scroll;
        double expectedZoom;
        int32 expectedScroll;
    } cases[] = {
        {3.0, 50, 3.0, 50},
        {100.0, 100000, 15.0, 1400},                                      // clamped zoom, scroll within range
        {std::numeric_limits<double>::quiet_NaN(), -100000, 15.0, -1400}, // ignored zoom
        {0.1, 7, 0.9, 0},                                                 // 0.9 leaves no range
    };
    for (const Case& c : cases)
    {
        FAttributes attributes;
        attributes.setFloat("Vertical Zoom", c.zoom);
        attributes.setInt("Vertical Scroll", static_cast<int64>(c.scroll));
        // The two axes get different values, so that a mix-up of their keys would show.
        attributes.setInt("Show Zero Axis", static_cast<int64>(0));
        attributes.setInt("Show HalfLevel Axis", static_cast<int64>(1));
        EXPECT_TRUE(controller->restoreAttributes(attributes));
        EXPECT_DOUBLE_EQ(viewer->getVerticalZoom(), c.expectedZoom) << c.zoom;
        EXPECT_EQ(controller->getVerticalScrollValue()->getValue(), c.expectedScroll) << c.zoom;
        EXPECT_FALSE(viewer->showsZeroAxis());
        EXPECT_TRUE(viewer->showsHalfLevelAxis());
    }
    // What is stored reads back under the project's keys.
    FAttributes stored;
    // The state stored is the one the last case left behind: the zoom raised from 0.1 to 0.9 and
    // the half level axis on.
    controller->storeAttributes(stored);
    int32 half = 0;
    EXPECT_TRUE(stored.getInt("Show HalfLevel Axis", half));
    EXPECT_EQ(half, 1);
    double zoom = 0.0;
    EXPECT_TRUE(stored.getFloat("Vertical Zoom", zoom));
    EXPECT_DOUBLE_EQ(zoom, 0.9);
}

TEST_F(SampleEditorTest, MessagesOfTheController)
{
    openViewer();
    FMessage compare("ModelCompare");
    compare.setObject("Model", clip, 0);
    controller->notify(compare);
    EXPECT_EQ(answer(compare), 1);
    FMessage other("ModelCompare");
    other.setObject("Model", root, 0);
    controller->notify(other);
    EXPECT_EQ(answer(other), 0);

    // The "Elements" items toggle the viewer's axes, each only its own.
    const bool zeroBefore = viewer->showsZeroAxis();
    const bool halfBefore = viewer->showsHalfLevelAxis();
    FMessage select("MenuSelect");
    select.setInt("Tag", static_cast<int64>(PSampleEditController::kHalfLevelAxisItem));
    controller->notify(select);
    EXPECT_EQ(viewer->showsHalfLevelAxis(), !halfBefore);
    EXPECT_EQ(viewer->showsZeroAxis(), zeroBefore);

    auto* menu = new UMenu;
    // This message hides the fixture's edit context of the same name for the rest of the test. The
    // controller was already made with the real one.
    FMessage context("ContextMenu");
    context.setObject("ContextMenu", menu, 0);
    controller->notify(context);
    UCommandMenuItem* zero = menu->findItem(PSampleEditController::kZeroAxisItem);
    UCommandMenuItem* half = menu->findItem(PSampleEditController::kHalfLevelAxisItem);
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(half, nullptr);
    // The check marks are compared with the viewer's state as it is now, after the half level axis
    // was switched, so a menu built from the defaults would fail.
    EXPECT_EQ(zero->isChecked(), viewer->showsZeroAxis());
    EXPECT_EQ(half->isChecked(), viewer->showsHalfLevelAxis());
    menu->releaseRef();
}

TEST_F(SampleEditorTest, TheElementsMenuShowsItsTextsTranslated)
{
    // A fresh process: the texts keep the first answer they gave.
    QuivraTesting::inChildProcess(
        [this]
        {
            // The translations have to be in place before the editor first asks for one of these
            // texts, because the first answer is kept. That is why they come before openViewer().
            QuivraTesting::ScopedTranslation translation;
            translation.add(u"Elements", u"Elemente");
            translation.add(u"Zero Axis", u"Nulllinie");
            translation.add(u"Half Level Axis", u"Halbe-Pegel-Linie");
            openViewer();
            auto* menu = new UMenu;
            FMessage context("ContextMenu");
            context.setObject("ContextMenu", menu, 0);
            controller->notify(context);
            // Finding the item by its German title proves in one go that it exists and that its
            // title was translated. The two items with tags are looked up by tag and compared by
            // title instead.
            UCommandMenuItem* elements = menu->findItemByTitle(u"Elemente");
            ASSERT_NE(elements, nullptr);
            ASSERT_NE(elements->getSubMenu(), nullptr);
            UCommandMenuItem* zero = menu->findItem(PSampleEditController::kZeroAxisItem);
            UCommandMenuItem* half = menu->findItem(PSampleEditController::kHalfLevelAxisItem);
            ASSERT_NE(zero, nullptr);
            ASSERT_NE(half, nullptr);
            EXPECT_EQ(std::u16string(zero->getTitle().text16()), u"Nulllinie");
            EXPECT_EQ(std::u16string(half->getTitle().text16()), u"Halbe-Pegel-Linie");
            menu->releaseRef();
        });
}

TEST_F(SampleEditorTest, StartUpRegistersTheSampleEditorForAudioEvents)
{
    MEditorConstructor* constructor = MEditorConstructor::findConstructorFor(event);
    ASSERT_NE(constructor, nullptr);
    EXPECT_TRUE(constructor->isA("PSampleEditorConstructor"));
    EXPECT_STREQ(constructor->getCategory(), "audio");
    // Other events are not its own.
    auto* part = new MPartEvent;
    EXPECT_FALSE(constructor->canEdit(part));
    part->releaseRef();

    // The first audio entry of the candidates, after one that is not.
    auto* other = new MPartEvent;
    // This context goes in front of the audio one in the list, so a constructor that simply took
    // the first candidate would fail here.
    auto* partContext = new MEditContext(*rootContext, other);
    CmArray candidates;
    candidates.add(partContext);
    candidates.add(context);
    MEditUnitController* unit = constructor->getEditUnitController(candidates);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->isA("PSampleEditController"));
    EXPECT_EQ(static_cast<PSampleEditController*>(unit)->getAudioEvent(), event);
    // The controller comes with a reference that belongs to the caller, so it is given back here.
    // It is separate from the fixture's own controller pointer, which stays null in this test.
    unit->releaseRef();
    CmArray without;
    without.add(partContext);
    EXPECT_EQ(constructor->getEditUnitController(without), nullptr);
    // Nor does it open a window of its own for them: the editor lives in the
    // project window's zone, which asks for the controller as above.
    std::vector<UWindow*> before;
    UWindow::collectAll(before);
    CmArray windows;
    EXPECT_FALSE(constructor->openEditors(candidates, windows));
    EXPECT_EQ(windows.count(), 0);
    std::vector<UWindow*> after;
    UWindow::collectAll(after);
    EXPECT_EQ(after.size(), before.size());
    partContext->releaseRef();
    other->releaseRef();

    // Start-up also fills the defaults of the editor's display: the zero axis on and a vertical
    // zoom of 0.9, which is the lowest zoom that restoring accepts.
    FDefaults* group = FDefaultPool::instance()->getDefaults("PAudioEditor", 0, false);
    ASSERT_NE(group, nullptr);
    int32 zero = 0;
    EXPECT_TRUE(group->getInt("Show Zero Axis", zero));
    EXPECT_EQ(zero, 1);
    double zoom = 0.0;
    EXPECT_TRUE(group->getFloat("Vertical Zoom", zoom));
    EXPECT_DOUBLE_EQ(zoom, 0.9);
}

// ----- The viewer -----

TEST_F(SampleEditorTest, SelectionInSamplesIsRoundedAndClippedToTheClip)
{
    openViewer();
    const TTimeDomain& samples = viewer->getSampleDomain();
    struct Case
    {
        double from;
        double to;
        bool ok;
        int64 start;
        int64 length;
    } cases[] = {
        {2.4, 7.6, true, 2, 6},
        {-30.0, 10.0, true, 0, 10},
        {44000.0, 50000.0, true, 44000, 100},
    };
    int64 start = -1;
    int64 length = -1;
    // A new viewer has no range, which is reported as false and not as a selection of length 0.
    EXPECT_FALSE(viewer->getSelectionInSamples(start, length, false));
    for (const Case& c : cases)
    {
        viewer->getRangeSelection()->setRange(TTime(samples, c.from), TTime(samples, c.to));
        EXPECT_EQ(viewer->getSelectionInSamples(start, length, false), c.ok) << c.from;
        EXPECT_EQ(start, c.start) << c.from;
        EXPECT_EQ(length, c.length) << c.from;
    }
}

TEST_F(SampleEditorTest, SnappingGoesToWholeSamplesOnlyWhenZoomedInAndNeverBelowZero)
{
    // The domain belongs to the viewer, and every case replaces the viewer. A pointer can be set
    // anew in each round, which a reference could not.
    const TTimeDomain* samples = nullptr;
    struct Case
    {
        int32 width; // kFrames over the width: samples per pixel
        double in;
        double out;
    } cases[] = {
        {88200, 10.4, 10.0}, // half a sample a pixel
        {88200, -0.4, 0.0},
        {441, 10.4, 10.4}, // 100 samples a pixel: unchanged
    };
    for (const Case& c : cases)
    {
        // The viewer of the round before is released first, since the pointer is about to be
        // overwritten. The controller made in the first round serves all of them.
        if (viewer) viewer->releaseRef();
        viewer = controller ? controller->makeViewer(Veltraxon::Rect(0, 0, c.width, 100))
                            : openViewer(c.width, 100);
        samples = &viewer->getSampleDomain();
        TTime time(*samples, c.in);
        // Returns true even where the time is left unchanged, so the result doesn't tell whether
        // anything was snapped.
        EXPECT_TRUE(viewer->snapTime(time, 0, nullptr, 0));
        EXPECT_DOUBLE_EQ(time.convertTo(*samples), c.out) << c.width << " " << c.in;
    }
}

TEST_F(SampleEditorTest, WaveformOptionsFollowTheAxes)
{
    openViewer();
    struct Case
    {
        bool zero;
        bool half;
        int32 bits;
    } cases[] = {{true, false, 0x1}, {false, true, 0x2}, {true, true, 0x3}, {false, false, 0x0}};
    for (const Case& c : cases)
    {
        viewer->setSampleFlag(PSampleViewer::kShowZeroAxis, c.zero);
        viewer->setSampleFlag(PSampleViewer::kShowHalfLevelAxis, c.half);
        WaveformDrawStyle style;
        // Starts with both axis bits and 0x10 set, so the test sees that bits are cleared as well
        // as set. Afterwards the two low bits follow the axes, 0x10 is gone, and 0x04, 0x08, 0x20
        // and 0x40 are on in every case.
        style.styleFlags = 0x10 | 0x3;
        viewer->fillWaveformOptions(style);
        EXPECT_EQ(style.styleFlags & 0x3, c.bits);
        EXPECT_EQ(style.styleFlags & (0x04 | 0x08 | 0x20 | 0x40), 0x04 | 0x08 | 0x20 | 0x40);
        EXPECT_EQ(style.styleFlags & 0x10, 0);
        EXPECT_DOUBLE_EQ(style.verticalZoom, viewer->getVerticalZoom());
    }
}

// The fade is a hundredth of a second, 441 samples here, but no longer than the audio before the
// selection or after it. The same length is used on both sides, so the replaced part grows by
// twice the fade: 10000 - 441 = 9559 and 1000 + 882 = 1882. In the third case the selection ends
// at 44000, which leaves 100 samples and gives 43400 and 700.
TEST_F(SampleEditorTest, TheSilenceFadeIsOnePercentShortenedByTheEdges)
{
    struct Case
    {
        int64 start;
        int64 length;
        int64 fade;
        int64 replaceStart;
        int64 replaceLength;
    } cases[] = {
        {100, 1000, 100, 0, 1200},      // the start limits the 441 samples
        {10000, 1000, 441, 9559, 1882}, // 10 ms at 44100 Hz
        {43500, 500, 100, 43400, 700},  // 100 samples left after the end
        {0, 500, 0, 0, 500},
    };
    for (const Case& c : cases)
    {
        int64 fade = -1;
        int64 from = -1;
        int64 span = -1;
        // A static calculation on plain numbers, so neither a clip nor a viewer has to be opened.
        PSampleViewer::silenceRange(kFrames, 44100.0, c.start, c.length, fade, from, span);
        EXPECT_EQ(fade, c.fade) << c.start;
        EXPECT_EQ(from, c.replaceStart) << c.start;
        EXPECT_EQ(span, c.replaceLength) << c.start;
    }
}

// Reads what the clip's cluster plays now, edits included, as 32 bit float. The buffer holds one
// value per frame, so this is meant for mono clips like the fixture's.
std::vector<float> clipSamples(PAudioClip* clip)
{
    AudioStream* stream = clip->getCluster();
    AudioAccessor reader(stream, AudioCoding::kRead, 1);
    reader.setSampleFormat(AudioCoding::kFloat);
    reader.setSampleSize(32);
    const int64 frames = stream->getFrameCount();
    // Filled with zeros at first. If reading stops early the size still equals the frame count and
    // the rest stays 0.0, which is why callers compare samples and not just the size.
    std::vector<float> read(static_cast<size_t>(frames));
    reader.setPosition(0);
    for (int64 done = 0; done < frames;)
    {
        // The last block is cut to what is left: after ten blocks of 4096 frames, 3140 of the
        // 44100 remain. Asking for a full block would run past the end of the buffer.
        const auto want = static_cast<int32>(std::min<int64>(4096, frames - done));
        const int32 got = reader.readFrames(want, read.data() + done);
        // A read that yields nothing has to end the loop, since done would no longer grow and the
        // loop would never finish.
        if (got <= 0) break;
        done += got;
    }
    return read;
}

TEST_F(SampleEditorTest, DeleteSilencesTheSelectionWithShortFadesAndKeepsTheRest)
{
    openViewer();
    const TTimeDomain& samples = viewer->getSampleDomain();
    GAction remove("Edit", "Delete");
    // Each question gets a new message, so an answer from an earlier one can't be mistaken for the
    // present one.
    auto ask = [&](const char8* what)
    {
        FMessage message(what);
        message.setObject("Action", &remove, 0);
        viewer->notify(message);
        return answer(message);
    };
    // Nothing selected, or an empty range: not available.
    EXPECT_EQ(ask("CanInterpret"), -1);
    viewer->getRangeSelection()->setRange(TTime(samples, 5000.0), TTime(samples, 5000.0));
    EXPECT_EQ(ask("CanInterpret"), -1);
    // A clip under an audio command may not change.
    viewer->getRangeSelection()->setRange(TTime(samples, 5000.0), TTime(samples, 6000.0));
    // The range is valid at this point, so the refusal can come from the flag alone. Once the flag
    // is cleared, the same question is answered with 1.
    clip->setEditFlags(PAudioClip::kClipBeingEdited);
    EXPECT_EQ(ask("CanInterpret"), -1);
    clip->clearEditFlags(PAudioClip::kClipBeingEdited);
    EXPECT_EQ(ask("CanInterpret"), 1);

    EXPECT_EQ(ask("Interpret"), 1);
    const std::vector<float> after = clipSamples(clip);
    ASSERT_EQ(static_cast<int64>(after.size()), kFrames);
    // With fades of 441 samples the edit covers 4559 up to, but not including, 6441. The samples
    // 4558 and 6442 lie just outside it and must be the original ones, as must the two ends of the
    // clip.
    for (int64 k : {int64(0), int64(4558), int64(6442), kFrames - 1})
        EXPECT_FLOAT_EQ(after[static_cast<size_t>(k)], PlayerTesting::clipSample(k)) << k;
    // The selection itself must be exactly zero, not just quiet, so the plain comparison is
    // intended here.
    for (int64 k = 5000; k < 6000; ++k)
        ASSERT_EQ(after[static_cast<size_t>(k)], 0.0f) << k;
    // Inside the fades the level lies between.
    EXPECT_GT(after[4800], 0.0f);
    EXPECT_LT(after[4800], PlayerTesting::clipSample(4800));
}

// In a project the silence goes into a file of the project's "Edits"
// folder, which the clip's cluster plays: the cluster's streams are all
// files, which a saved project keeps (the live silence stream has no stored
// form, and a project saved with it lost the silence).
TEST_F(SampleEditorTest, DeleteInAProjectKeepsTheSilenceInAnEditFile)
{
    // The folder must exist before the pool is pointed at it. The "Edits" folder inside it is left
    // to the edit to create.
    std::filesystem::create_directories(at("project"));
    PPool pool(root);
    auto* folder = new FNPath(FNPath::fromNative(at("project"), FPath::kFolder));
    pool.setFolder(folder);
    // The test gives up its own reference here, as it needs the path no longer once the pool has
    // it.
    folder->releaseRef();
    clip->setPool(&pool);
    openViewer();
    const TTimeDomain& samples = viewer->getSampleDomain();
    viewer->getRangeSelection()->setRange(TTime(samples, 5000.0), TTime(samples, 6000.0));
    GAction remove("Edit", "Delete");
    FMessage message("Interpret");
    message.setObject("Action", &remove, 0);
    viewer->notify(message);
    EXPECT_EQ(answer(message), 1);

    std::vector<std::string> edits;
    // The iterator throws if the folder is missing, so a delete that wrote no file fails the test
    // here already.
    for (const auto& entry : std::filesystem::directory_iterator(at("project/Edits")))
        edits.push_back(entry.path().filename().string());
    ASSERT_EQ(edits.size(), 1u) << "one edit file";
    const CmLinkedList& streams = clip->getClusterObject()->getSubstreams();
    // At least two, because the clip's own audio and the edit file now play together. The exact
    // number of pieces the cluster is cut into is left open.
    ASSERT_GE(streams.count(), 2);
    for (int32 i = 0; i < streams.count(); ++i)
        EXPECT_TRUE(streams.at(i)->isA("AudioFile")) << streams.at(i)->className();
    const std::vector<float> after = clipSamples(clip);
    ASSERT_EQ(static_cast<int64>(after.size()), kFrames);
    for (int64 k = 5000; k < 6000; ++k)
        ASSERT_EQ(after[static_cast<size_t>(k)], 0.0f) << k;
    for (int64 k : {int64(0), int64(4558), int64(6442), kFrames - 1})
        EXPECT_FLOAT_EQ(after[static_cast<size_t>(k)], PlayerTesting::clipSample(k)) << k;
    EXPECT_GT(after[4800], 0.0f);
    EXPECT_LT(after[4800], PlayerTesting::clipSample(4800));
    // The pool is a local object and is gone when the test body ends, while the clip lives on into
    // TearDown. The clip must not keep a pointer to it.
    clip->setPool(nullptr);
}

// Copy differs from Delete here: without a selection Delete answers -1, while Copy is available
// because it falls back to the whole clip. The test asks for availability and doesn't run the
// copy.
TEST_F(SampleEditorTest, CopyWithoutSelectionTakesTheWholeClip)
{
    openViewer();
    GAction copy("Edit", "Copy");
    FMessage query("CanInterpret");
    query.setObject("Action", &copy, 0);
    viewer->notify(query);
    EXPECT_EQ(answer(query), 1);
    // A clip-less viewer answers nothing is available.
    viewer->setClip(nullptr);
    FMessage none("CanInterpret");
    none.setObject("Action", &copy, 0);
    viewer->notify(none);
    EXPECT_EQ(answer(none), -1);
}

} // namespace

namespace
{

// Adds the root to the clip, so that edits run as steps in the root's action history. The tests
// can then count the steps, read the title of the last one and undo it.
class SampleEditorEditsTest : public SampleEditorTest
{
protected:
    void SetUp() override
    {
        SampleEditorTest::SetUp();
        clip->setRoot(root);
    }
    void TearDown() override
    {
        // The clip is taken off the root before the base class tears down the objects both belong
        // to.
        clip->setRoot(nullptr);
        SampleEditorTest::TearDown();
    }

    int32 steps() const
    {
        // A missing history gives -1 and not 0, so it can't be confused with a history that has no
        // steps.
        GActionProcessor* history = root->getActionHistory();
        return history ? history->countUndo() : -1;
    }
    std::string lastTitle() const
    {
        GActionProcessor* history = root->getActionHistory();
        GAction* last = history ? history->getUndoAction() : nullptr;
        // The text is copied into a std::string before the temporary FString that holds it is
        // destroyed. Without a step to undo the result is an empty string, which matches none of
        // the titles.
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
};

TEST_F(SampleEditorEditsTest, EachValueChangeIsOneStepOnTheClip)
{
    // Quantizing reshapes the clip's warp scale: the clip has one, and the
    // tempo of its grid.
    auto* scale = new PAudioWarpScale(clip);
    // Two tabs at equal positions, start and end, make a scale that changes nothing by itself.
    scale->addTab(0.0, 0.0);
    scale->addTab(static_cast<double>(kFrames), static_cast<double>(kFrames));
    clip->setObjectAttribute(scale, "Warpscale");
    clip->setMusicalTempo(120.0);
    open();
    UValueContainer& values = controller->getValues();
    // The steps build on each other. List index 2 picked while the mode is off changes nothing on
    // the clip, but it is remembered: switching the mode on then gives grid 2 + 2 = 4. Switching
    // it off again sets grid 8, which is none. The trailing underscore of the array keeps it from
    // hiding the steps() method used in the loop.
    struct Step
    {
        const char8* value;
        int32 to;
        const char8* title; // null: nothing executed
        int32 clipGrid;     // after the step
        bool quantizeUsed;
    } steps_[] = {
        {"quantize", 2, nullptr, 8, false}, // quantize mode off: nothing
        {"QuantizeMode", 1, "Audio Quantize", 4, true},
        {"quantize", 4, "Audio Quantize", 6, true},
        {"QuantizeMode", 0, "Remove Audio Quantize", 8, false},
        {"transposeLock", 1, "Set Transpose Lock", 8, false},
        {"warpPreset", 1, "Set Stretch-Preset", 8, false},
    };
    for (const Step& s : steps_)
    {
        // Taken anew for each row, so each check covers this one change and not the sum of those
        // before it.
        const int32 before = steps();
        values.findValue(s.value)->editValue(s.to);
        if (s.title)
        {
            EXPECT_EQ(steps(), before + 1) << s.value << " " << s.to;
            EXPECT_EQ(lastTitle(), s.title) << s.value << " " << s.to;
        }
        else
        {
            EXPECT_EQ(steps(), before) << s.value << " " << s.to;
        }
        int32 grid = 0;
        double swing = 0.0;
        clip->getQuantizeSettings(grid, swing);
        EXPECT_EQ(grid, s.clipGrid) << s.value << " " << s.to;
        EXPECT_EQ(clip->isQuantizeUsed(), s.quantizeUsed) << s.value << " " << s.to;
    }
    // "Plucked" is preset 1, with its grain size.
    EXPECT_EQ(clip->getStretchPreset(), 1);
    StretchPresetValues plucked;
    // The expected grain size comes from the preset table itself, so the test doesn't repeat a
    // number that may be tuned there.
    ASSERT_TRUE(applyStretchPreset(plucked, 1));
    EXPECT_EQ(clip->getGrainSize(), plucked.grainSize);
    // "Solo", the list's last entry, is preset 6.
    controller->getValues().findValue("warpPreset")->editValue(5);
    // The list index and the preset number part ways here: index 1 is preset 1 and index 4 is
    // preset 4, but index 5 is preset 6.
    EXPECT_EQ(clip->getStretchPreset(), 6);
    // The two preset changes of one clip unite: one undo gives "Mix" back.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(clip->getStretchPreset(), 4);
    EXPECT_TRUE(clip->isTransposeLocked());
    // The lock is undone with its step.
    ASSERT_TRUE(root->getActionHistory()->undo());
    // The two united preset changes were the step above this one, so the second undo reaches the
    // transpose lock.
    EXPECT_FALSE(clip->isTransposeLocked());
}

TEST_F(SampleEditorEditsTest, SyncTempoOffDisablesQuantizingAndReverseNeedsAnEvent)
{
    open();
    UValueContainer& values = controller->getValues();
    // The clip starts without sync and with swing disabled. Switching on first shows that the
    // later disabling comes from the change and is not just the initial state.
    values.findValue("syncTempo")->editValue(1);
    EXPECT_TRUE(values.findValue("QuantizeMode")->isEnabled());
    EXPECT_TRUE(values.findValue("swing")->isEnabled());
    values.findValue("syncTempo")->editValue(0);
    EXPECT_FALSE(values.findValue("QuantizeMode")->isEnabled());
    EXPECT_FALSE(values.findValue("swing")->isEnabled());
    EXPECT_TRUE(values.findValue("reverseAudio")->isEnabled());
    // A second controller on the bare clip. Reversing gives the event a new clip, so without an
    // event there is nothing to offer.
    auto* alone = new PSampleEditController(clip, context);
    EXPECT_FALSE(alone->getValues().findValue("reverseAudio")->isEnabled());
    alone->releaseRef();
}

TEST_F(SampleEditorTest, ClipChangesUpdateTheValues)
{
    open();
    UValueContainer& values = controller->getValues();
    // Another editor's quantize on the same clip.
    clip->setQuantizeSettings(5, 0.5);
    // The flags tell the listeners which part of the clip has changed. They must be set before
    // changed() announces it.
    clip->setFlags(0x200000);
    clip->changed(1);
    // The notification is deferred, so without this flush the values would still show the old
    // settings. Grid 5 then appears as index 3.
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(values.getIntValueOf("QuantizeMode"), 1);
    EXPECT_EQ(values.getIntValueOf("quantize"), 3);
    EXPECT_FLOAT_EQ(values.getFloatValueOf("swing"), 0.5f);
    clip->setTransposeLock(true);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(values.getIntValueOf("transposeLock"), 1);
}

} // namespace

namespace
{

TEST_F(SampleEditorTest, TheViewerDrawsTheClipsImageAndShadesWhatTheEventDoesNotPlay)
{
    // 441 pixels over the clip: 100 samples a pixel, from the clip's start.
    openViewer(441, 100);
    auto* scale = new PTimeScale;
    scale->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
    // The zoom is in seconds per pixel, so 100 samples are divided by the sample rate.
    scale->setZoom(100.0 / kRate);
    viewer->setTimeScale(scale);
    scale->releaseRef();
    const Veltraxon::Rect all(0, 0, 441, 100);
    {
        // No image yet: nothing at all.
        WaveformTesting::WaveRecorder port;
        EXPECT_FALSE(viewer->drawContent(port, all));
        EXPECT_TRUE(port.fills.empty());
        EXPECT_TRUE(port.lines.empty());
    }
    // The image has to exist, have its data built and be prepared before anything is drawn. The
    // build is called directly here, so the test doesn't wait for a background thread.
    PAudioImage* image = clip->getImage(true);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->prepare());
    WaveformTesting::WaveRecorder port;
    ASSERT_TRUE(viewer->drawContent(port, all));
    // The event plays 0.25 s to 0.75 s of the clip: pixels 110 to 331.
    UColor outside(20);
    // The colour is looked up just as a scheme would give it, with the palette entry 20 as the
    // fallback if there is no scheme.
    if (const UScheme* scheme = UScheme::getDefault()) scheme->lookupColor("AudioEdEventBack", 20, outside);
    std::vector<Veltraxon::Rect> shaded;
    // Fills across the full width are left out, because a background in the same colour would
    // otherwise count as shading. What remains are the parts before 0.25 s and after 0.75 s:
    // 110.25 and 330.75 pixels, drawn as 110 and 331.
    for (const auto& fill : port.fills)
        if (fill.color == outside && fill.rect.right - fill.rect.left < 441) shaded.push_back(fill.rect);
    ASSERT_EQ(shaded.size(), 2u);
    EXPECT_EQ(shaded[0].left, 0);
    EXPECT_EQ(shaded[0].right, 110);
    EXPECT_EQ(shaded[1].left, 331);
    EXPECT_EQ(shaded[1].right, 441);
    // The waveform: the clip's ramp stands taller to the right.
    auto extent = [&](int32 x)
    {
        int32 tallest = 0;
        // Takes the tallest of the lines in the column, since a column may be drawn with more than
        // one.
        for (const auto& line : port.columnAt(x))
            tallest = std::max(tallest, std::abs(line.y2 - line.y1));
        return tallest;
    };
    EXPECT_GT(extent(400), extent(40));
    EXPECT_GT(extent(40), 0);
    // Messages still waiting for the image are dropped and the image thread is stopped, so that
    // nothing reaches for the image once TearDown has let go of the clip.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(image, nullptr);
    PImageWorkerThread::shutDown();
}

} // namespace

namespace
{

// Records what the viewer asks to be redrawn.
class RedrawRecordingViewer : public PSampleViewer
{
public:
    using PSampleViewer::PSampleViewer;
    // Stores the rectangle and doesn't call the base class, so nothing is passed on to a window,
    // which this viewer doesn't have.
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        redrawn.push_back(r);
        return true;
    }
    std::vector<Veltraxon::Rect> redrawn;
};

TEST_F(SampleEditorTest, ClipChangesRedrawWhatTheyTouch)
{
    open();
    auto* view = new RedrawRecordingViewer(clip, context);
    view->setSampleController(controller);
    view->setFrameRect(URect(0, 0, 441, 100), false);
    auto* scale = new PTimeScale;
    scale->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
    view->setTimeScale(scale);
    // The mask says what has changed on the clip and from..to which samples. At 100 samples a
    // pixel 1000..2000 is pixels 10..20. At half a sample a pixel 100..110 is 200..220, widened by
    // 2 on each side to 198..222. A missing range or a changed length redraws everything, and the
    // bit 0x100 also selects the dirty range.
    struct Case
    {
        const char* what;
        double samplesPerPixel;
        uint32 mask;
        int64 from; // dirty range; -1: none known
        int64 to;
        Veltraxon::Rect expected; // left = -1: nothing redrawn
        bool selectionIsRange;
    } cases[] = {
        {"warp changed", 100.0, 0x10000, -1, 0, {0, 0, 441, 100}, false},
        {"content", 100.0, 0x200, 1000, 2000, {10, 0, 20, 100}, false},
        {"content, range unknown", 100.0, 0x200, -1, 0, {0, 0, 441, 100}, false},
        {"edited range", 100.0, 0x100, 1000, 2000, {10, 0, 20, 100}, true},
        {"length changed", 100.0, 0x100 | 0x1000, 1000, 2000, {0, 0, 441, 100}, true},
        {"below a sample a pixel: 2 more each side", 0.5, 0x200, 100, 110, {198, 0, 222, 100}, false},
        {"nothing of the waveform", 100.0, 0x20, 1000, 2000, {-1, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        // The view spans the whole clip at the zoom, as in its scroll view.
        scale->setZoom(c.samplesPerPixel / kRate);
        // The frame follows the zoom, so that it always spans the whole clip: 441 pixels at 100
        // samples each, 88200 at half a sample.
        view->setFrameRect(URect(0, 0, static_cast<int32>(kFrames / c.samplesPerPixel), 100), false);
        view->getRangeSelection()->removeAll();
        // The dirty range is kept in two attributes of the clip. They are removed before each
        // case, as a row with -1 must find none, not those of the row before.
        clip->removeAttribute("DirtyLeft");
        clip->removeAttribute("DirtyRight");
        if (c.from >= 0) clip->setDirtyRange(c.from, c.to);
        // Earlier flags must go first, since setting the new mask would otherwise leave those of
        // the previous case in place.
        clip->clearFlags(0xffffffff);
        clip->setFlags(c.mask);
        // Setting the zoom and the frame may already have asked for redraws. They are forgotten
        // here so that the list holds what update() causes.
        view->redrawn.clear();
        view->update(clip, 1);
        if (c.expected.left < 0)
        {
            EXPECT_TRUE(view->redrawn.empty()) << c.what;
        }
        else
        {
            ASSERT_FALSE(view->redrawn.empty()) << c.what;
            // The last request is the one compared, as an update may ask for more than one redraw.
            const Veltraxon::Rect& got = view->redrawn.back();
            EXPECT_EQ(got.left, c.expected.left) << c.what;
            EXPECT_EQ(got.right, c.expected.right) << c.what;
            EXPECT_EQ(got.bottom - got.top, 100) << c.what;
        }
        int64 start = 0;
        int64 length = 0;
        // An empty selection counts as none here, so a range of length 0 doesn't pass for the
        // edited range.
        const bool selected = view->getSelectionInSamples(start, length, false) && length > 0;
        EXPECT_EQ(selected, c.selectionIsRange) << c.what;
        if (c.selectionIsRange)
        {
            EXPECT_EQ(start, c.from) << c.what;
            EXPECT_EQ(length, c.to - c.from) << c.what;
        }
    }
    clip->clearFlags(0xffffffff);
    // Kept until the end, unlike in the drawing test, because each case sets a new zoom on it.
    scale->releaseRef();
    view->releaseRef();
}

} // namespace

namespace
{

TEST_F(SampleEditorTest, InsideItsEditorIdleWaitsWhileBusyAndZoomToEventShowsTheEvent)
{
    open();
    // One reference goes to the editor with addUnit() below, the other stays with the fixture,
    // whose TearDown releases it.
    controller->retain();
    auto* editor = new MTimeEditController;
    // The editor takes over the reference.
    editor->addUnit(controller);
    UView* frame = editor->createMainView(URect(0, 0, 600, 200));
    ASSERT_NE(frame, nullptr);
    FMessage idle("Idle");
    // With bit 0x2 set in the editor's state the idle message is taken and answered without
    // further work. The bit is cleared again right after, so that the zoom below runs in the
    // normal state.
    editor->setStateFlags(editor->getStateFlags() | 0x2);
    EXPECT_TRUE(controller->notify(idle));
    EXPECT_EQ(answer(idle), 1);
    editor->setStateFlags(editor->getStateFlags() & ~0x2u);

    GAction action("Zoom", "Zoom to Event");
    FMessage query("CanInterpret");
    query.setObject("Action", &action, 0);
    controller->notify(query);
    EXPECT_EQ(answer(query), 1);
    FMessage run("Interpret");
    run.setObject("Action", &action, 0);
    controller->notify(run);
    EXPECT_EQ(answer(run), 1);
    TTime left;
    TTime right;
    // The window shows exactly the event, 2.0 s to 2.5 s. Half a second over 600 pixels is about
    // 0.0008 s a pixel, which the tolerance of 0.001 just covers.
    EXPECT_TRUE(editor->getVisibleRange(left, right));
    // Within a pixel of the window.
    EXPECT_NEAR(left.seconds(), 2.0, 0.001);
    EXPECT_NEAR(right.seconds(), 2.5, 0.001);
    // The view goes first, then the unit is taken out of the editor, and the editor is released
    // last.
    frame->releaseRef();
    editor->removeUnit(controller);
    editor->releaseRef();
}

// Inside a time editor the whole clip fills the frame the viewer is made
// for, whatever zoom the editor had; refreshing the editor keeps that width.
TEST_F(SampleEditorTest, InsideItsEditorTheClipFillsTheViewersFrame)
{
    for (const int32 width : {441, 900, 64})
    {
        SCOPED_TRACE(width);
        open();
        controller->retain();
        auto* editor = new MTimeEditController;
        // The editor takes over the reference.
        editor->addUnit(controller);
        PTimeScale* scale = editor->getTimeScale();
        ASSERT_NE(scale, nullptr);
        // A zoom that fits none of the widths: at 0.05 s a pixel the clip would be 20 pixels wide.
        // Making the viewer has to replace it.
        scale->setZoom(0.05);
        openViewer(width);
        EXPECT_NEAR(scale->getZoom(), static_cast<double>(kFrames) / kRate / width, 1e-12);
        editor->refreshViews(false);
        EXPECT_EQ(viewer->getFrameRect().getWidth(), width);
        int32 first = 0;
        int32 last = 0;
        ASSERT_TRUE(viewer->sampleToPixel(0.0, first));
        ASSERT_TRUE(viewer->sampleToPixel(static_cast<double>(kFrames), last));
        // Measured as a difference, because the clip need not start at pixel 0 of the time scale
        // for the width to be right.
        EXPECT_EQ(last - first, width);
        viewer->releaseRef();
        viewer = nullptr;
        editor->removeUnit(controller);
        editor->releaseRef();
        // The fixture's own reference, given back here because the next round opens a new
        // controller. Both pointers are set to null so that TearDown doesn't release them a second
        // time.
        controller->releaseRef();
        controller = nullptr;
    }
}

// Inside its editor the clip sits at its context's place on the time scale.
// The range tool sets the range from pixels through the view: the range
// stands for the clip samples drawn at those pixels.
TEST_F(SampleEditorTest, InsideItsEditorARangeSetFromPixelsSelectsTheClipSamplesThere)
{
    open();
    controller->retain();
    auto* editor = new MTimeEditController;
    // The editor takes over the reference.
    editor->addUnit(controller);
    // 100 clip samples a pixel.
    openViewer(441);
    const double origin = editor->getTimeScale()->getOrigin().convertTo(viewer->getSampleDomain());
    // Guards the point of the test: if the scale began at 0, project time and clip samples would
    // coincide and a missing conversion between them would go unnoticed.
    ASSERT_GT(origin, 0.0);
    struct Case
    {
        int32 from;
        int32 to;
        int64 start;
        int64 length;
    } cases[] = {
        {0, 441, 0, kFrames},
        {100, 150, 10000, 5000},
        {400, 441, 40000, 4100},
        {-20, 10, 0, 1000},
    };
    PRangeSelection* range = viewer->getRangeSelection();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        // The times are made in the domain of the range selection, so that the pixels are
        // converted into the domain the range is kept in.
        TTime from(range->getDomain(), 0.0);
        TTime to(range->getDomain(), 0.0);
        ASSERT_TRUE(viewer->pixelToTime(c.from, from));
        ASSERT_TRUE(viewer->pixelToTime(c.to, to));
        range->setRange(from, to);
        int64 start = -1;
        int64 length = -1;
        ASSERT_TRUE(viewer->getSelectionInSamples(start, length, false));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
        int32 x = 0;
        ASSERT_TRUE(viewer->sampleToPixel(static_cast<double>(start), x));
        // The way back from the sample to the pixel must end where it began. Pixel -20 lies before
        // the clip, so its start is clipped to sample 0 and comes back as pixel 0.
        EXPECT_EQ(x, std::max(c.from, 0));
    }
    viewer->releaseRef();
    viewer = nullptr;
    editor->removeUnit(controller);
    editor->releaseRef();
}

} // namespace

namespace
{

TEST_F(SampleEditorEditsTest, BarsGiveTheTempoOnlyBetweenTenAndAThousand)
{
    // One second in 4/4: n bars are a tempo of 240 n.
    clip->setMusicalSignature(4, 4);
    open();
    UValue* bars = controller->getValues().findValue("bars");
    struct Case
    {
        int32 bars;
        bool executed;
    } cases[] = {{2, true}, {5, false}, {4, true}, {1, true}};
    for (const Case& c : cases)
    {
        int32 clipBars = 0;
        int32 beats = 0;
        clip->getLengthInBars(clipBars, beats);
        const int32 barsBefore = clipBars;
        bars->editValue(c.bars);
        clip->getLengthInBars(clipBars, beats);
        if (c.executed)
        {
            // Successive bar changes of one clip unite into one step.
            EXPECT_EQ(steps(), 1) << c.bars;
            EXPECT_EQ(lastTitle(), "Set Audio Loop Bars") << c.bars;
            EXPECT_EQ(clipBars, c.bars);
        }
        else
        {
            EXPECT_EQ(clipBars, barsBefore) << c.bars;
            EXPECT_EQ(bars->getValue(), clipBars) << c.bars << ": back to the clip's bars";
        }
    }
}

} // namespace

namespace
{

TEST_F(SampleEditorTest, TheOwnersValuesAreAskedOnceAndSnappingInsideTheEditorEnds)
{
    open();
    controller->retain();
    auto* editor = new MTimeEditController;
    editor->addUnit(controller);
    UView* frame = editor->createMainView(URect(0, 0, 600, 200));
    ASSERT_NE(frame, nullptr);
    // The owner answers the auto-scroll switch; the zero-crossing switch it
    // does not have comes back as none instead of going round.
    EXPECT_EQ(controller->findValue("autoScrollButton"), editor->getAutoScrollValue());
    EXPECT_EQ(controller->findValue("snapZeroCrossing"), nullptr);
    PSampleViewer* view = controller->getViewer();
    if (view)
    {
        TTime time(view->getSampleDomain(), 10.4);
        // Snapping looks at the zero-crossing value on its way, so this call has to return even
        // though neither the controller nor the editor has one.
        EXPECT_TRUE(view->snapTime(time, 0, nullptr, 0));
    }
    frame->releaseRef();
    editor->removeUnit(controller);
    editor->releaseRef();
}

} // namespace

namespace
{

// A scale with just a start and an end tab doesn't count as quantized, one with a tab in between
// does. Flag 0x1000000 together with the warp change marks the clip as stretched and enables
// "unStretch". The second case relies on the first, whose quantize mode it must leave at 1.
TEST_F(SampleEditorTest, AWarpChangeTellsWhetherTheClipIsQuantizedOrStretched)
{
    open();
    UValueContainer& values = controller->getValues();
    struct Case
    {
        int32 tabs;
        uint32 mask;
        int32 quantizeMode;
        bool unStretchEnabled;
        int32 stretched;
    } cases[] = {
        {3, 0x10000, 1, false, 0},
        {3, 0x10000 | 0x1000000, 1, true, 1}, // the quantize mode stays as it was
        {2, 0x10000, 0, false, 0},
        {0, 0x10000, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        auto* scale = new PAudioWarpScale(clip);
        // The tabs map each position to itself, so what is told apart is their number and not any
        // actual shift in time.
        for (int32 i = 0; i < c.tabs; ++i)
            scale->addTab(1000.0 * i, 1000.0 * i);
        clip->setObjectAttribute(c.tabs ? scale : nullptr, "Warpscale");
        // Setting the attribute hands the scale over to the clip. In the case without tabs the
        // clip gets none, so the scale is released here.
        if (!c.tabs) scale->releaseRef();
        clip->clearFlags(0xffffffff);
        clip->setFlags(c.mask);
        controller->update(clip, 1);
        EXPECT_EQ(values.getIntValueOf("QuantizeMode"), c.quantizeMode) << c.tabs << " " << c.mask;
        EXPECT_EQ(values.findValue("unStretch")->isEnabled(), c.unStretchEnabled) << c.tabs << " " << c.mask;
        EXPECT_EQ(values.getIntValueOf("isStretched"), c.stretched) << c.tabs << " " << c.mask;
    }
    clip->clearFlags(0xffffffff);
}

} // namespace

namespace
{

TEST_F(SampleEditorTest, BarsAreOfferedOnlyForAClipWhoseFileCanBeWritten)
{
    open();
    EXPECT_TRUE(controller->canWriteClipAttributes());
    EXPECT_TRUE(controller->getValues().findValue("bars")->isEnabled());
    // A clip without media.
    auto* empty = new PAudioClip;
    auto* alone = new PSampleEditController(empty, context);
    EXPECT_FALSE(alone->canWriteClipAttributes());
    EXPECT_FALSE(alone->getValues().findValue("bars")->isEnabled());
    alone->releaseRef();
    empty->releaseRef();
}

} // namespace

namespace
{

TEST_F(SampleEditorTest, TheScrollRangeFollowsTheViewersHeightAndTheVerticalScale)
{
    openViewer(400, 200);
    UScrollValue* scroll = controller->getVerticalScrollValue();
    // The vertical scale tells the viewer; the range follows with it.
    viewer->getValueScale()->setZoom(3.0);
    // The update is called directly, as the notification would do it, so the test doesn't depend
    // on when that is delivered. The range becomes (200 * 3 - 200) / 2 = 200.
    viewer->update(viewer->getValueScale(), 1);
    EXPECT_DOUBLE_EQ(viewer->getVerticalZoom(), 3.0);
    EXPECT_EQ(scroll->getMax(), 200);
    // A lower viewer: (100 * 3 - 100) / 2.
    viewer->setFrameRect(URect(0, 0, 400, 100), false);
    EXPECT_EQ(scroll->getMax(), 100);
    EXPECT_EQ(scroll->getMin(), -100);
}

} // namespace

namespace
{

// The editor's clip in the project's pool, in a folder the offline works
// write their edit files to; the event on a track.
class SampleEditorReverseTest : public SampleEditorEditsTest
{
protected:
    void SetUp() override
    {
        SampleEditorEditsTest::SetUp();
        std::filesystem::create_directories(at("project"));
        // The folder is prepared but not yet given to the pool. A test that needs a working
        // reverse calls usePoolFolder(), and the one that expects a failure leaves it out.
        folder = new FNPath(FNPath::fromNative(at("project"), FPath::kFolder));
        clip->setPool(PPool::of(root));
        PPool::of(root)->insertMedium(clip);
        event->retain();
        insert(addTrack()->getChildNode(), event);
    }
    void TearDown() override
    {
        // If a test ends with the event still on a reversed copy, that copy is taken off the pool
        // and the root just like the fixture's own clip.
        if (PAudioClip* now = event->getAudioClip(); now && now != clip)
        {
            now->setPool(nullptr);
            now->setRoot(nullptr);
        }
        clip->setPool(nullptr);
        folder->releaseRef();
        SampleEditorEditsTest::TearDown();
    }
    void usePoolFolder() { PPool::of(root)->setFolder(folder); }

    FNPath* folder = nullptr;
};

TEST_F(SampleEditorReverseTest, ReverseGivesTheEventOneReversedCopyAndLeavesTheClip)
{
    usePoolFolder();
    struct Case
    {
        const char* what;
        int64 from, to; // the selection in samples; from == to: none
        int64 start, length;
    } cases[] = {
        {"a selected range", 1000, 3000, 1000, 2000},
        {"an empty selection: the whole clip", 500, 500, 0, kFrames},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        openViewer();
        const TTimeDomain& samples = viewer->getSampleDomain();
        // Two equal ends make an empty range, which is treated like no selection, so the second
        // case must reverse the whole clip.
        viewer->getRangeSelection()->setRange(TTime(samples, double(c.from)), TTime(samples, double(c.to)));
        const int32 before = steps();
        controller->getValues().findValue("reverseAudio")->editValue(1);
        ASSERT_EQ(steps(), before + 1);
        EXPECT_EQ(lastTitle(), "Reverse Audio");
        PAudioClip* now = event->getAudioClip();
        ASSERT_NE(now, clip);
        EXPECT_EQ(now->getPool(), PPool::of(root));
        const std::vector<float> played = clipSamples(now);
        ASSERT_EQ(static_cast<int64>(played.size()), kFrames);
        for (int64 k = 0; k < kFrames; ++k)
        {
            const bool inside = k >= c.start && k < c.start + c.length;
            // Inside the range the samples are mirrored: for start 1000 and length 2000 sample
            // 1000 comes from 2999 and 2999 from 1000. Outside it each sample stays in its place.
            const int64 from = inside ? 2 * c.start + c.length - 1 - k : k;
            ASSERT_FLOAT_EQ(played[size_t(k)], PlayerTesting::clipSample(from)) << k;
        }
        // The clip the editor opened plays on unchanged for its other users.
        EXPECT_FLOAT_EQ(clipSamples(clip)[size_t(c.start)], PlayerTesting::clipSample(c.start));
        // Switching the value off does nothing.
        controller->getValues().findValue("reverseAudio")->editValue(0);
        EXPECT_EQ(steps(), before + 1);
        // The one step gives the event its clip back.
        ASSERT_TRUE(root->getActionHistory()->undo());
        // The undo also prepares the next case, which opens a new controller and viewer on the
        // event and expects the original clip there.
        EXPECT_EQ(event->getAudioClip(), clip);
        viewer->releaseRef();
        viewer = nullptr;
        controller->releaseRef();
        controller = nullptr;
    }
}

TEST_F(SampleEditorReverseTest, AReverseThatCannotRunChangesNothing)
{
    // No folder to write the reversed audio to: the process fails, and the
    // event must not be left on an unreversed copy under a "Reverse Audio"
    // step.
    open();
    const int32 before = steps();
    controller->getValues().findValue("reverseAudio")->editValue(1);
    // Both checks are needed: no step in the history, and the event still on its original clip.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(event->getAudioClip(), clip);
}

TEST_F(SampleEditorTest, CutPutsTheRangeOnTheClipboardBeforeSilencingIt)
{
    openViewer();
    UClipboard* clipboard = UClipboard::getInstance();
    // The clipboard is one shared object, so what earlier tests may have left there is removed
    // before the entries are counted.
    clipboard->clear();
    auto* kept = new CmString(u"kept");
    clipboard->add(kept);
    kept->releaseRef();
    GAction cut("Edit", "Cut");
    auto ask = [&](const char8* what)
    {
        FMessage message(what);
        message.setObject("Action", &cut, 0);
        viewer->notify(message);
        return answer(message);
    };
    // Nothing selected: nothing cut, the clipboard keeps what it had.
    EXPECT_EQ(ask("CanInterpret"), -1);
    // Even when run without asking first, the command refuses and must do so before it clears the
    // clipboard. The string put there above shows whether it did.
    EXPECT_EQ(ask("Interpret"), -1);
    ASSERT_EQ(clipboard->count(), 1);

    const TTimeDomain& samples = viewer->getSampleDomain();
    viewer->getRangeSelection()->setRange(TTime(samples, 5000.0), TTime(samples, 6000.0));
    EXPECT_EQ(ask("Interpret"), 1);
    // The entry is asked for by its class name, which is what makes the cast right. The region
    // only names the clip and a range, and that range is silent after the cut, so the audio is
    // added as a second entry.
    auto* region = static_cast<PRegionClip*>(clipboard->at(0, "PRegionClip"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->getClip(), clip);
    EXPECT_EQ(region->getStart(), 5000);
    EXPECT_EQ(region->getLength(), 1000);
    // What was there before is gone; the range's audio follows the region.
    ASSERT_EQ(clipboard->count(), 2);
    // The clipboard's audio is the range as it was, not the silence.
    auto* audio = static_cast<AudioStream*>(clipboard->at(1, "AudioCluster"));
    ASSERT_NE(audio, nullptr);
    AudioAccessor reader(audio, AudioCoding::kRead, 1);
    reader.setSampleFormat(AudioCoding::kFloat);
    reader.setSampleSize(32);
    std::vector<float> copied(1000);
    reader.setPosition(0);
    ASSERT_EQ(reader.readFrames(1000, copied.data()), 1000);
    // These samples show the order of the work: had the silence been written first, the copy would
    // hold zeros here.
    for (int64 k = 0; k < 1000; ++k)
        ASSERT_FLOAT_EQ(copied[size_t(k)], PlayerTesting::clipSample(5000 + k)) << k;
    const std::vector<float> after = clipSamples(clip);
    for (int64 k = 5000; k < 6000; ++k)
        ASSERT_EQ(after[size_t(k)], 0.0f) << k;
    // The region refers to the fixture's clip, so it is removed from the shared clipboard before
    // the clip goes away.
    clipboard->clear();
}

} // namespace
