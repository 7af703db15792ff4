// The crossfade editor's window as the program's skin builds it: the event
// view under the editor's ruler on one time axis, with the waveform zoom
// beside it, zoomed to the crossfade when the window opens and again when
// the editor is retargeted to another crossfade; a change of the display
// format reaches the window's picture in every time field.

#include "editors/audio/pcrossfadeeditor.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "editors/audio/pcrossfadeeventview.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uview.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/app/settings/configpagetesting.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace AudioCommandTesting;

namespace
{

template <class View>
View* findView(
    UView* root, const std::function<bool(View*)>& match = [](View*) { return true; })
{
    if (auto* view = dynamic_cast<View*>(root); view && match(view)) return view;
    for (UView* child : root->subViews())
        if (View* found = findView<View>(child, match)) return found;
    return nullptr;
}

class CrossfadeEventViewWindowTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        UIWizard::instance()->parseText(ConfigPageTesting::programSkinText().c_str());
        FHostClasses::runRegistrars();
        editContext = new MEditContext(root, node);
    }
    void TearDown() override
    {
        UDesktop::closeAll();
        FMessenger::instance()->deliverMessages();
        editContext->releaseRef();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        AudioCommandFixture::TearDown();
    }
    // A crossfade whose fades span from `fadeStart` to `fadeEnd`.
    MAudioEvent* crossfade(double fadeStart, double fadeEnd)
    {
        MAudioEvent* left = event(fadeStart - 1.0, fadeEnd - fadeStart + 1.0);
        MAudioEvent* right = event(fadeStart, fadeEnd - fadeStart + 1.0, 1.0);
        left->setFadeOutLength(fadeEnd - fadeStart);
        right->setFadeInLength(fadeEnd - fadeStart);
        left->setCrossfadePartner(right);
        return left;
    }
    // The visible range is the crossfade with its own length on either side.
    static void expectShown(MTimeEditController* host, double fadeStart, double fadeEnd, const char* what)
    {
        TTime from, to;
        ASSERT_TRUE(host->getVisibleRange(from, to)) << what;
        const double margin = fadeEnd - fadeStart;
        // Within a pixel of the view's width.
        const double pixel = (fadeEnd - fadeStart + 2.0 * margin) / 100.0;
        EXPECT_NEAR(from.seconds(), fadeStart - margin, pixel) << what;
        EXPECT_NEAR(to.seconds(), fadeEnd + margin, pixel) << what;
    }

    Platform::HeadlessDisplay display;
    MEditContext* editContext = nullptr;
};

} // namespace

TEST_F(CrossfadeEventViewWindowTest, TheEventViewLiesUnderTheRulerOnItsAxisWithTheWaveformZoom)
{
    MAudioEvent* left = crossfade(2.5, 3.0);
    PCrossfadeEditor* editor = PCrossfadeEditor::open(left, editContext);
    ASSERT_NE(editor, nullptr);
    MTimeEditController* host = editor->getEditController();
    MCrossfadeEditUnitController* controller = editor->getCrossfadeController();

    auto* events = findView<MCrossfadeEventViewer>(editor);
    ASSERT_NE(events, nullptr) << "the skin's template holds the event view";
    EXPECT_EQ(events->getOwner(), controller);
    PTimeScaleView* ruler = host->getRuler();
    ASSERT_NE(ruler, nullptr) << "and the editor's ruler";
    EXPECT_EQ(findView<PTimeScaleView>(editor), ruler);
    EXPECT_EQ(events->getTimeScale(), host->getTimeScale());
    bool unitShowsIt = false;
    for (int32 i = 0; GViewer* viewer = controller->viewerAt(i); ++i)
        unitShowsIt = unitShowsIt || viewer == events;
    EXPECT_TRUE(unitShowsIt) << "the editor's unit knows its view";
    EXPECT_NE(events->getTool(), nullptr) << "a press in the view reaches its drags";
    Veltraxon::Point rulerBottom(0, ruler->getHeight()), viewTop(0, 0);
    ruler->localToGlobal(rulerBottom);
    events->localToGlobal(viewTop);
    EXPECT_LE(rulerBottom.y, viewTop.y) << "the view lies below the ruler";

    UValue* zoom = controller->getValue(MCrossfadeEditUnitController::kDataZoom);
    auto* slider = findView<UControl>(editor, [&](UControl* control) { return control->getValue() == zoom; });
    EXPECT_NE(slider, nullptr) << "a control of the waveform zoom beside the view";

    editor->show();
    expectShown(host, 2.5, 3.0, "the window opens on the crossfade");
    // Ruler and view share the time axis: both scroll together.
    for (const double seconds : {2.5, 3.0})
    {
        int32 inRuler = 0, inView = 0;
        ASSERT_TRUE(ruler->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), inRuler));
        ASSERT_TRUE(events->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), inView));
        EXPECT_EQ(inView, inRuler) << seconds;
    }
    // The squares of both events lie in the view's visible part.
    URect visible;
    ASSERT_TRUE(events->getVisibleRect(visible));
    for (MAudioEvent* shown : {left, left->getNextPartner()})
    {
        URect squares[MCrossfadeEventViewer::kHandleCount];
        ASSERT_TRUE(events->getHandleRects(shown, squares));
        for (const URect& square : squares)
        {
            if (square.isEmpty()) continue;
            EXPECT_GE(square.left, visible.left);
            EXPECT_LE(square.right, visible.right);
        }
    }
}

TEST_F(CrossfadeEventViewWindowTest, ARetargetedEditorZoomsToItsNewCrossfade)
{
    MAudioEvent* first = crossfade(2.5, 3.0);
    MAudioEvent* second = crossfade(7.0, 8.0);
    PCrossfadeEditor* editor = PCrossfadeEditor::open(first, editContext);
    ASSERT_NE(editor, nullptr);
    editor->show();
    expectShown(editor->getEditController(), 2.5, 3.0, "the first crossfade");
    ASSERT_EQ(PCrossfadeEditor::open(second, editContext), editor) << "one window";
    expectShown(editor->getEditController(), 7.0, 8.0, "the second crossfade, off the first's range");
}

// The editor's time fields follow its time scale's format in the idle pass
// and each redraws itself at once there. Each field's pixels in the window
// are what a whole redraw of the window paints: a field left with its old
// text in the picture (the redraws after the first of a pass were clipped to
// the first one's area) shows two formats side by side.
TEST_F(CrossfadeEventViewWindowTest, AFormatChangeRedrawsEveryTimeFieldOfTheWindow)
{
    PCrossfadeEditor* editor = PCrossfadeEditor::open(crossfade(2.5, 3.0), editContext);
    ASSERT_NE(editor, nullptr);
    MCrossfadeEditUnitController* controller = editor->getCrossfadeController();
    PTimeScale* scale = editor->getEditController()->getTimeScale();
    ASSERT_NE(scale, nullptr);
    scale->setDisplayFormat(TTimeDomain::kSeconds);
    editor->show();
    UCarbonEventHandler::runIdlePass();
    editor->updateNow(false);
    Platform::Surface* buffer = editor->getBackBuffer();
    ASSERT_NE(buffer, nullptr);

    using Tag = MCrossfadeEditUnitController;
    const int32 tags[] = {Tag::kLeftLength, Tag::kRightLength, Tag::kFadeOutPos, Tag::kFadeInPos,
                          Tag::kSpliceOffset};
    std::vector<URect> fields;
    for (const int32 tag : tags)
    {
        UValue* value = controller->getValue(tag);
        auto* field =
            findView<UControl>(editor, [&](UControl* control) { return control->getValue() == value; });
        ASSERT_NE(field, nullptr) << tag;
        Veltraxon::Point origin(0, 0);
        field->toWindowCoords(origin);
        fields.emplace_back(origin.x, origin.y, origin.x + field->getWidth(), origin.y + field->getHeight());
    }
    auto picture = [&](const URect& r)
    {
        buffer->flush();
        std::vector<uint32_t> pixels;
        for (int32 y = r.top; y < r.bottom; ++y)
            for (int32 x = r.left; x < r.right; ++x)
                pixels.push_back(buffer->getPixel(x, y));
        return pixels;
    };
    std::vector<std::vector<uint32_t>> inSeconds;
    for (const URect& r : fields)
        inSeconds.push_back(picture(r));

    // As the transport's format value tells the scale.
    scale->setDisplayFormat(TTimeDomain::kFrames30);
    UCarbonEventHandler::runIdlePass();
    editor->updateNow(false);
    std::vector<std::vector<uint32_t>> afterPass;
    for (const URect& r : fields)
        afterPass.push_back(picture(r));
    editor->invalidate();
    editor->updateNow(false);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        SCOPED_TRACE(tags[i]);
        const std::vector<uint32_t> redrawn = picture(fields[i]);
        EXPECT_NE(redrawn, inSeconds[i]) << "the field shows frames now";
        EXPECT_EQ(afterPass[i], redrawn) << "the pass left the field's old picture";
    }
}
