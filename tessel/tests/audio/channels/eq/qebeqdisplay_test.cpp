// The EQ display on the headless display: its geometry, what it draws
// through a recording context, the clicks that switch bands on and off, and
// drags along scripted mouse paths with the EQ's values and edit brackets
// checked after every gesture.

#include "audio/channels/eq/qebeqdisplay.h"
#include "audio/channels/qebctrleq.h"

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Skin bitmaps of sizes of their own, so a drawn image tells which it was.
std::map<std::string, UBitmap*>& eqDisplayBitmaps()
{
    // Outlives the single test, so TearDown has to release the bitmaps and empty the map before
    // the next SetUp fills it.
    static std::map<std::string, UBitmap*> bitmaps;
    return bitmaps;
}
// Gives out a borrowed pointer, or null for an unknown name; the reference stays with the map.
UBitmap* eqDisplayLookup(const char* name)
{
    auto found = eqDisplayBitmaps().find(name);
    return found == eqDisplayBitmaps().end() ? nullptr : found->second;
}

// Plays a mouse gesture from inside the view's own tracking. While onMouseDown follows the mouse,
// idle passes reach this client, and each one moves the pointer on by a step.
class EqDisplayScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Without a step the message is left unhandled and passes does not advance, so idle passes
        // outside a drag have no effect here.
        if (!message.isMessage("Idle") || !step) return false;
        // Incremented first, so the first pass is number 1. That matches drag, where step 0 is the
        // press itself.
        step(++passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

// One pass of a drag: where the mouse is, which buttons and modifiers.
struct EqDragStep
{
    Point at;
    // Button 1 makes the ordinary drag; the Q test uses button 2 to change Q without a modifier.
    int32 buttons = 1;
    int32 modifiers = 0;
};

// Each test shows a display on a headless window, drives it with drag or idle, and reads the
// result from the EQ's values or from the recorded drawing calls. The controller, the platform
// display and the bitmap lookup are global, so TearDown puts each of them back.
class EqDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QEBFreqValue::setCubeRootMode(false);
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(100, 100, 700, 400), u"eq");
        window->show();
        window->setUpdateLocked(false);
        // Ties the window's drawing to the recording context, where draw and images find the
        // calls.
        screen = new UScreen(window, &recording);
        transport = new TGTransport;
        // Half of this rate is 22050 Hz, above the display's 20 kHz end, so the curve is not cut
        // off unless a test lowers the rate.
        transport->setSampleRate(44100.0);
        eq = new QebCtrlEQ;
        eq->reset();
        // The sizes identify the bitmaps in the recording: a drawn 7 by 7 image can only be
        // bmEqualizerDot3. Size 0 stands for the 150 by 80 background, and a new entry needs a
        // size not used yet.
        const struct
        {
            const char* name;
            int32 size;
        } bitmaps[] = {{"bmEqualizerDot1", 5},  {"bmEqualizerDot2", 6},  {"bmEqualizerDot3", 7},
                       {"bmEqualizerNum1", 11}, {"bmEqualizerNum2", 12}, {"bmEqualizerNum3", 13},
                       {"bmEqualizerNum4", 14}, {"bmEqBack", 0},         {"bmEqOverlay", 3}};
        for (const auto& b : bitmaps)
        {
            auto* bitmap = new UBitmap(b.size ? UPoint(b.size, b.size) : UPoint(150, 80));
            bitmap->fill(UColor(UColor::kWhite));
            eqDisplayBitmaps()[b.name] = bitmap;
        }
        previousLookup = QebEqDisplay::setBitmapLookup(&eqDisplayLookup);
        UController::instance().addIdleClient(&script);
        UController::instance().setClickButtons(1);
        // With 0 the scripted presses count as single clicks, however quickly they follow each
        // other. The double-click test sets 2, and TearDown sets -1.
        UController::instance().setDoubleClickState(0);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&script);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        UController::instance().setClickButtons(0);
        UController::instance().setDoubleClickState(-1);
        // The view goes before the EQ, the bitmaps and the window it was built with.
        removeView();
        // Null after the test that releases the EQ itself to see how the view copes.
        if (eq) eq->releaseRef();
        QebEqDisplay::setBitmapLookup(previousLookup);
        for (auto& entry : eqDisplayBitmaps())
            entry.second->releaseRef();
        eqDisplayBitmaps().clear();
        // Notifications still deferred for the transport are delivered before its reference is
        // given up.
        FDependencies::instance()->flushDeferred(transport);
        transport->releaseRef();
        screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        QEBFreqValue::setCubeRootMode(false);
    }
    void removeView()
    {
        // Lets show and TearDown call this whether or not a view exists.
        if (!view) return;
        window->removeView(view);
        view->releaseRef();
        view = nullptr;
    }
    // A display at (10, 20) of the window.
    QebEqDisplay* show(int32 width = 142, int32 height = 70, int32 options = 0, UBitmap* background = nullptr)
    {
        // Replaces the earlier view, so a test can call show in a loop and have one display in the
        // window at a time. Pointers and handle positions taken from the old view are stale
        // afterwards.
        removeView();
        view = new QebEqDisplay(Rect(10, 20, 10 + width, 20 + height), background,
                                eqDisplayLookup("bmEqOverlay"), UPoint(0, 0), 4, eq, options);
        window->addView(view);
        return view;
    }
    static void idle() { UController::instance().idle(); }
    // The point is taken by value because localToGlobal converts it in place. A view must be shown
    // first.
    Point global(Point local)
    {
        view->localToGlobal(local);
        return local;
    }
    // Presses at the first step's point and plays the others one a pass,
    // then releases where the last one was.
    bool drag(std::vector<EqDragStep> steps)
    {
        // Needs at least one step. With three steps, the press uses steps[0], pass 1 plays
        // steps[1], pass 2 plays steps[2], and pass 3 releases the buttons at the point of
        // steps[2].
        UController& controller = UController::instance();
        const Point start = global(steps[0].at);
        // The pointer state is kept both in the display and in the controller, so both are set
        // here and again in each pass.
        display.setPointer(start.x, start.y, uint32_t(steps[0].buttons));
        controller.setMouseButtons(steps[0].buttons);
        controller.setClickButtons(steps[0].buttons);
        controller.setModifiers(steps[0].modifiers);
        // Restarts the numbering; a count left from an earlier drag would skip steps or release at
        // once.
        script.passes = 0;
        script.step = [this, steps, &controller](int pass)
        {
            // Runs before the pointer moves, so in pass n it sees what the view made of step n -
            // 1; in pass 1 that is the press alone.
            if (during) during(pass);
            // False once the steps are used up. The pass then reports no buttons, which is what
            // ends the view's tracking.
            const bool moving = pass < static_cast<int>(steps.size());
            const EqDragStep& step = moving ? steps[size_t(pass)] : steps.back();
            const Point at = global(step.at);
            display.setPointer(at.x, at.y, moving ? uint32_t(step.buttons) : 0u);
            controller.setMouseButtons(moving ? step.buttons : 0);
            controller.setModifiers(step.modifiers);
        };
        // Returns after the whole gesture has been played, or at once with false if the view
        // refuses the press.
        const bool handled = view->onMouseDown(steps[0].at);
        script.step = nullptr;
        // The hook serves one drag; a test sets it again for the next.
        during = nullptr;
        // A refused press plays no release pass, so the buttons and modifiers are cleared here
        // too.
        controller.setMouseButtons(0);
        controller.setModifiers(0);
        view->onMouseUp(steps.back().at);
        return handled;
    }
    void draw()
    {
        // Drops earlier calls, so that counts and positions refer to this one drawing.
        recording.clear();
        view->draw(Rect(0, 0, view->getWidth(), view->getHeight()));
    }
    // The images drawn, by their size.
    std::vector<std::vector<double>> images() const
    {
        std::vector<std::vector<double>> out;
        for (const auto& call : recording.getCalls())
            if (call.name == "drawImage") out.push_back(call.arguments);
        return out;
    }
    int countImagesOfSize(double size) const
    {
        // Arguments 6 and 7 of a recorded drawImage are the drawn width and height; 4 and 5 are
        // its left and top in the window.
        int count = 0;
        for (const auto& image : images())
            if (image[6] == size && image[7] == size) ++count;
        return count;
    }
    // Recorded coordinates are relative to the window while handles are relative to the view, so
    // tests add this to a handle before comparing.
    Point origin()
    {
        Point p;
        view->getWindowOrigin(p);
        return p;
    }
    bool anyEditing()
    {
        // Looks at on, gain, frequency and Q of the four bands; the bypass value is not included.
        for (int32 b = 0; b < 4; ++b)
            for (UValue* value :
                 {static_cast<UValue*>(&eq->getBandOn(b)), static_cast<UValue*>(&eq->getBandGain(b)),
                  static_cast<UValue*>(&eq->getBandFreq(b)), static_cast<UValue*>(&eq->getBandQ(b))})
                if (value->isEditing()) return true;
        return false;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    TGTransport* transport = nullptr;
    QebCtrlEQ* eq = nullptr;
    QebEqDisplay* view = nullptr;
    EqDisplayScript script;
    // Optional hook of the next drag, called with the pass number before that pass moves the
    // pointer.
    std::function<void(int)> during;
    QebEqDisplay::BitmapLookup previousLookup = nullptr;
};

} // namespace

TEST_F(EqDisplayTest, GeometryWithAndWithoutLabels)
{
    struct Case
    {
        int32 options, left, right, zero, points;
    };
    // The curve gets the width less both margins: 142 - 22 - 2 = 118 points with labels, 142 - 3 -
    // 3 = 136 without.
    for (const Case& c : {Case{0, 22, 2, 32, 118}, Case{QebEqDisplay::kNoLabels, 3, 3, 35, 136}})
    {
        SCOPED_TRACE(c.options);
        show(142, 70, c.options);
        EXPECT_EQ(view->getLeftMargin(), c.left);
        EXPECT_EQ(view->getRightMargin(), c.right);
        EXPECT_EQ(view->getZeroLine(), c.zero);
        EXPECT_EQ(view->getPointCount(), c.points);
        EXPECT_EQ(view->frequencyToX(20.0f), c.left);
        EXPECT_EQ(view->xToFrequency(c.left), 20.0f);
        // Left of the curve the frequency stays at the 20 Hz end instead of falling further.
        EXPECT_EQ(view->xToFrequency(c.left - 5), 20.0f);
        EXPECT_NEAR(view->xToFrequency(c.left + c.points - 1), 20000.0f, 2.0f);
        EXPECT_EQ(view->gainToY(1.0f), 5);
        EXPECT_EQ(view->gainToY(0.5f), c.zero);
        // Truncation toward zero puts -24 dB one pixel above the bottom of
        // the curve's range.
        EXPECT_EQ(view->gainToY(0.0f), 2 * c.zero - 6);
        // The pixel scale runs from 5 at the top to twice the zero line less 5. With labels that
        // is 5 to 59, and 32 in the middle gives 16383, half of the 32766 at the top.
        EXPECT_EQ(view->yToGainValue(c.zero), 16383);
        EXPECT_EQ(view->yToGainValue(5), 32766);
        EXPECT_EQ(view->yToGainValue(2 * c.zero - 5), 0);
    }
    // Options may be separated by spaces or commas, and a null string means none.
    EXPECT_EQ(QebEqDisplay::parseOptions("no-line no-fill"), QebEqDisplay::kNoFill | QebEqDisplay::kNoLine);
    EXPECT_EQ(QebEqDisplay::parseOptions("no-handles,no-labels"),
              QebEqDisplay::kNoHandles | QebEqDisplay::kNoLabels);
    EXPECT_EQ(QebEqDisplay::parseOptions(nullptr), 0);
}

TEST_F(EqDisplayTest, TheEqMakesDisplaysForItsThreeElements)
{
    // Put in the map so that the EQ can find it by name and TearDown releases it.
    eqDisplayBitmaps()["bmSmallBack"] = new UBitmap(UPoint(90, 40));
    struct Case
    {
        const char* name;
        const char* background;
        bool made;
        int32 width, height;
    };
    // A background bitmap sets the size of the display, 90 by 40 here; without one it is 120 by
    // 70. The last row shows that names are matched with their case.
    const Case cases[] = {
        {"ChannelEQDisplay", "bmSmallBack", true, 90, 40},    {"InspectorEqDisplay", nullptr, true, 120, 70},
        {"MixerPanelEqDisplay", "bmSmallBack", true, 90, 40}, {"eqPresetOptionMenu", nullptr, false, 0, 0},
        {"channeleqdisplay", nullptr, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the left and top of this rectangle survive: its 46 by 44 size gives way to that of
        // the bitmap or the default.
        FViewNode node(FViewNode::kView, c.name, "", URect(4, 6, 50, 50));
        if (c.background) node.setAttribute("background", c.background);
        node.setAttribute("options", "no-labels");
        UView* made = eq->createSubView(&node);
        ASSERT_EQ(made != nullptr, c.made);
        if (!made) continue;
        ASSERT_TRUE(made->isA("QebEqDisplay"));
        auto* display = static_cast<QebEqDisplay*>(made);
        EXPECT_EQ(display->getFrameRect(), URect(4, 6, 4 + c.width, 6 + c.height));
        EXPECT_EQ(display->getOptions(), QebEqDisplay::kNoLabels);
        EXPECT_EQ(display->getDevice(), eq);
        // The created view belongs to the caller and was not added to a window, so the test
        // releases it.
        made->releaseRef();
    }
}

TEST_F(EqDisplayTest, AClickOnAnEmptySpotSwitchesTheNearestFreeBandOn)
{
    // Band index 1 (500..5000 Hz) is shown, 0 and 2 are free: below the
    // middle of its range (2750 Hz) the lower free band comes on, at or
    // above it the upper one; from 20 kHz up no band is found.
    struct Case
    {
        float hz;
        int32 band; // -1: nothing
    };
    for (const Case& c : {Case{700.0f, 0}, Case{3000.0f, 2}, Case{20000.0f, -1}, Case{100.0f, 0}})
    {
        SCOPED_TRACE(c.hz);
        eq->reset();
        // Reset leaves band 2 off already, so with 0 and 3 switched off only band 1 stays on.
        eq->getBandOn(0).setValue(0);
        eq->getBandOn(3).setValue(0);
        show();
        ASSERT_TRUE(view->isHandleShown(1));
        ASSERT_FALSE(view->isHandleShown(0));
        int32 x = view->frequencyToX(c.hz);
        // A pixel stands for a small span of frequencies, so the one for 20 kHz may read slightly
        // lower; step right until it reads at least 20 kHz.
        while (c.band < 0 && view->xToFrequency(x) < 20000.0f)
            ++x;
        const Point at(x, 8); // well away from band 1's handle on the zero line
        // A single step is a plain click: pressed here and released on the first pass.
        const bool handled = drag({{at}});
        EXPECT_EQ(handled, c.band >= 0);
        for (int32 b = 0; b < 3; ++b)
            EXPECT_EQ(eq->getBandOn(b).getValue(), b == 1 || b == c.band ? 1 : 0) << b;
        EXPECT_FALSE(anyEditing());
        EXPECT_EQ(view->getSelectedBand(), -1);
    }
}

TEST_F(EqDisplayTest, ADoubleClickSwitchesABandOffAndASingleClickSelectsIt)
{
    show();
    ASSERT_TRUE(view->isHandleShown(1));
    const UPoint handle = view->getHandle(1);
    const int32 gainBefore = eq->getBandGain(1).getValue();

    // Starts at a value that is neither a band nor the -1 for no selection, so a hook that never
    // ran would fail the check.
    int32 selectedDuring = -2;
    during = [&](int) { selectedDuring = view->getSelectedBand(); };
    // Pressed 3 pixels off the handle's position: that still hits it, and the offset must not be
    // taken for a movement.
    EXPECT_TRUE(drag({{Point(handle.x + 3, handle.y + 3)}}));
    EXPECT_EQ(selectedDuring, 1);
    EXPECT_EQ(view->getSelectedBand(), -1);
    EXPECT_EQ(eq->getBandOn(1).getValue(), 1);
    EXPECT_EQ(eq->getBandGain(1).getValue(), gainBefore) << "a click that does not move changes nothing";

    UController::instance().setDoubleClickState(2);
    // Called directly because the switch happens on the press itself, with no drag to play.
    EXPECT_TRUE(view->onMouseDown(Point(handle.x + 3, handle.y + 3)));
    EXPECT_EQ(eq->getBandOn(1).getValue(), 0);
    EXPECT_FALSE(eq->getBandOn(1).isEditing());
    // The view takes up changed values in the idle pass, so the handle is checked after it.
    idle();
    EXPECT_FALSE(view->isHandleShown(1));
}

TEST_F(EqDisplayTest, WhatIsDrawnNormalAndBypassed)
{
    // Moves band 0's handle off the zero line, so its position check does not depend on a flat
    // curve.
    eq->getBandGain(0).setNormalized(0.75f);
    show();
    draw();
    // Handles: the normal bitmap (5 px) with its label above for bands 0,
    // 1 and 3, at the handle position less 2 and less 12.
    EXPECT_EQ(countImagesOfSize(5), 3);
    EXPECT_EQ(countImagesOfSize(7), 0);
    EXPECT_EQ(countImagesOfSize(11) + countImagesOfSize(12) + countImagesOfSize(14), 3);
    const UPoint handle = view->getHandle(0);
    const Point o = origin();
    bool foundDot = false, foundLabel = false;
    for (const auto& image : images())
    {
        // A 5 pixel dot drawn 2 pixels left of and above the handle has its middle pixel on the
        // handle.
        if (image[6] == 5 && image[4] == o.x + handle.x - 2 && image[5] == o.y + handle.y - 2)
            foundDot = true;
        if (image[6] == 11 && image[4] == o.x + handle.x - 2 && image[5] == o.y + handle.y - 12)
            foundLabel = true;
    }
    EXPECT_TRUE(foundDot);
    EXPECT_TRUE(foundLabel);
    const std::string normal = recording.names();

    // Bypassed: the bypass bitmap, no labels, other colours; editing works.
    eq->getBypassValue().setValue(1);
    idle();
    draw();
    EXPECT_EQ(countImagesOfSize(5), 0);
    EXPECT_EQ(countImagesOfSize(7), 3);
    EXPECT_EQ(countImagesOfSize(11) + countImagesOfSize(12) + countImagesOfSize(14), 0);
    // Collects the colours in drawing order; the same list is taken again with the bypass off and
    // the curve unchanged, so a difference comes from the bypass.
    std::vector<std::vector<double>> colours;
    for (const auto& call : recording.getCalls())
        if (call.name == "setFillColor" || call.name == "setStrokeColor") colours.push_back(call.arguments);
    recording.clear();
    eq->getBypassValue().setValue(0);
    idle();
    draw();
    std::vector<std::vector<double>> normalColours;
    for (const auto& call : recording.getCalls())
        if (call.name == "setFillColor" || call.name == "setStrokeColor")
            normalColours.push_back(call.arguments);
    EXPECT_NE(colours, normalColours);

    eq->getBypassValue().setValue(1);
    idle();
    const UPoint h1 = view->getHandle(1);
    const int32 before = eq->getBandGain(1).getValue();
    // Up is a smaller y, so the drag has to raise the gain even while the EQ is bypassed.
    drag({{Point(h1.x, h1.y)}, {Point(h1.x, h1.y - 10)}, {Point(h1.x, h1.y - 12)}});
    EXPECT_GT(eq->getBandGain(1).getValue(), before);
}

TEST_F(EqDisplayTest, AtA32kHzRateNothingIsDrawnAbove16kHz)
{
    transport->setSampleRate(32000.0);
    // Asks for more than half the sample rate, 32000 / 2 = 16000 Hz, so the handle has to be held
    // at the limit.
    eq->getBandFreq(3).setHz(20000.0f);
    show(300, 70);
    const int32 limitX = view->frequencyToX(16000.0f);
    EXPECT_EQ(view->getHandle(3).x, limitX);
    const std::vector<float>& curve = view->getCurve();
    // Checks both directions: points right of the limit are blank, and those up to and including
    // it are not.
    for (int32 i = 0; i < view->getPointCount(); ++i)
        EXPECT_EQ(curve[size_t(i)] == QebEqDisplay::kBlank, view->getLeftMargin() + i > limitX) << i;
    draw();
    // The stroked line's vertices that are drawn to, right of the limit.
    const Point o = origin();
    std::vector<std::vector<double>> path;
    double rightmostLine = 0;
    for (const auto& call : recording.getCalls())
    {
        // Vertices count only if their path is stroked. A path that is filled instead is dropped
        // at the next beginPath, so the area under the curve cannot affect the result.
        if (call.name == "beginPath") path.clear();
        if (call.name == "lineTo") path.push_back(call.arguments);
        if (call.name == "strokePath")
            for (const auto& vertex : path)
                rightmostLine = std::max(rightmostLine, vertex[0]);
    }
    // The lower bound makes a missing or much too short line fail as well.
    EXPECT_GT(rightmostLine, o.x + limitX - 5);
    EXPECT_LE(rightmostLine, o.x + limitX + 1);

    // A handle dragged to the right end stops at 16 kHz.
    const UPoint h = view->getHandle(1);
    // The last step lies 10 pixels beyond the view's right edge, so the frequency has to be
    // limited rather than follow the pointer.
    drag({{Point(h.x, h.y)}, {Point(h.x + 100, h.y)}, {Point(view->getWidth() + 10, h.y)}});
    EXPECT_NEAR(eq->getBandFreq(1).getHz(), 16000.0f, 0.5f);
}

TEST_F(EqDisplayTest, CurvesBeyondTheRangeStayInsideTheView)
{
    // Three peaks at +24 dB on one frequency climb past +24 dB; three cuts
    // fall below -24 dB.
    for (float gain : {1.0f, 0.0f})
    {
        SCOPED_TRACE(gain);
        for (int32 b = 0; b < 3; ++b)
        {
            eq->getBandOn(b).setValue(1);
            // Band 0 is a low shelf after reset and takes type 1 here, the others type 0, so that
            // the three stack as peaks on one frequency.
            eq->getBandType(b).setValue(b == 0 ? 1 : 0);
            eq->getBandFreq(b).setHz(1000.0f);
            eq->getBandGain(b).setNormalized(gain);
            eq->getBandQ(b).setNormalized(0.05f);
        }
        show();
        // The curve is indexed from the left margin, not from the view's edge.
        const int32 peak = view->frequencyToX(1000.0f) - view->getLeftMargin();
        // The limits are pixel rows: 5 at the top and, with the zero line at 32, 2 x 32 - 5 = 59
        // at the bottom.
        const float expected = gain > 0.5f ? 5.0f : float(2 * view->getZeroLine() - 5);
        EXPECT_EQ(view->getCurve()[size_t(peak)], expected);
        for (float y : view->getCurve())
        {
            EXPECT_GE(y, 5.0f);
            EXPECT_LE(y, float(2 * view->getZeroLine() - 5));
        }
    }
}

TEST_F(EqDisplayTest, ShiftDragsQPastADeadZone)
{
    show();
    const UPoint h = view->getHandle(1);
    const int32 startQ = eq->getBandQ(1).getValue();
    // Five pixels stay inside the dead zone, so Q keeps its value.
    drag({{Point(h.x, h.y), 1, UController::kShift}, {Point(h.x - 5, h.y), 1, UController::kShift}});
    EXPECT_EQ(eq->getBandQ(1).getValue(), startQ);
    drag({{Point(h.x, h.y), 1, UController::kShift}, {Point(h.x - 15, h.y), 1, UController::kShift}});
    // Of the 15 pixels, the first 10 are the dead zone; the other 5 count 90 each, which makes
    // 450.
    EXPECT_EQ(eq->getBandQ(1).getValue(), startQ + 450);
    // Down raises it too, right and up lower it, within 0..32767.
    const int32 q = eq->getBandQ(1).getValue();
    // Each axis has its own dead zone: 12 right leaves 2 and 13 up leaves 3, so Q falls by 5 x 90
    // = 450, back to where the test began.
    drag({{Point(h.x, h.y), 2}, {Point(h.x + 12, h.y - 13), 2}});
    EXPECT_EQ(eq->getBandQ(1).getValue(), std::max(0, q - (2 + 3) * 90));
    EXPECT_FALSE(anyEditing());
}

TEST_F(EqDisplayTest, ReleaseClosesEveryBracketTheDragOpened)
{
    show();
    const UPoint h = view->getHandle(1);
    std::vector<std::vector<bool>> open; // frequency, gain, Q, on after each pass
    during = [&](int)
    {
        open.push_back({eq->getBandFreq(1).isEditing(), eq->getBandGain(1).isEditing(),
                        eq->getBandQ(1).isEditing(), eq->getBandOn(1).isEditing()});
    };
    // Forty pixels below the view, far enough for the drag to switch the band off.
    const int32 far = view->getHeight() + 40;
    // Warps from before the drag would spoil the count of two below.
    display.clearPointerWarps();
    // Eight steps give eight passes, and the hook records before each move. So open[1] shows the
    // state after the second step, and open[7] the state after the last, just before the release.
    drag({{Point(h.x, h.y)},
          {Point(h.x + 4, h.y)},
          {Point(h.x + 4, far)}, // out of the live area: off
          {Point(h.x + 6, far)},
          {Point(h.x + 6, h.y + 2)}, // back: on
          {Point(h.x + 8, h.y + 2), 1, UController::kShift},
          {Point(h.x + 9, h.y + 3), 1, UController::kCommand},
          {Point(h.x + 9, h.y + 5), 1, UController::kOption}});
    // Stops here if passes are missing; the indexing below would run past the end.
    ASSERT_GE(open.size(), 8u);
    EXPECT_EQ(open[1], (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(open[3], (std::vector<bool>{true, true, false, true})) << "switched off inside the on bracket";
    // Shift closes the frequency and gain brackets and opens Q's. The on bracket stays open
    // although the band is back on; the release closes it.
    EXPECT_EQ(open[5], (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(open[6], (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(open[7], (std::vector<bool>{true, false, false, true}));
    EXPECT_FALSE(anyEditing());
    EXPECT_EQ(eq->getBandOn(1).getValue(), 1);
    EXPECT_NE(eq->getBandFreq(1).getHz(), 800.0f);
    // Entering the gain mode from Q and the frequency mode from gain puts
    // the pointer on the handle; Q and the first mode leave it.
    ASSERT_EQ(display.getPointerWarps().size(), 2u);
    const Point handleNow = global(Point(view->getHandle(1).x, view->getHandle(1).y));
    EXPECT_EQ(display.getPointerWarps().back().second, handleNow.y);

    // A handle left out of the view stays off.
    const UPoint h0 = view->getHandle(0);
    // The release happens at the last step's point, still outside, so the band is not switched on
    // again.
    drag({{Point(h0.x, h0.y)}, {Point(h0.x, h0.y + 2)}, {Point(h0.x, far)}, {Point(h0.x + 1, far)}});
    EXPECT_EQ(eq->getBandOn(0).getValue(), 0);
    EXPECT_FALSE(anyEditing());
}

TEST_F(EqDisplayTest, NarrowDisplaysDrawNoCurveAndWideOnesFillEveryPoint)
{
    // Widths giving 0, 1 and 2 curve points, and one far past 48 vertices.
    struct Case
    {
        int32 width;
        int32 points;
        bool curve;
    };
    // The margins take 22 + 2 = 24 pixels, so widths 24, 25 and 26 leave 0, 1 and 2 points. The
    // curve is drawn from two points up.
    for (const Case& c : {Case{24, 0, false}, Case{25, 1, false}, Case{26, 2, true}, Case{424, 400, true}})
    {
        SCOPED_TRACE(c.width);
        show(c.width, 70, 0, eqDisplayLookup("bmEqBack"));
        EXPECT_EQ(view->getPointCount(), c.points);
        draw();
        EXPECT_EQ(recording.count("drawImage") >= 1, true) << "the background is always drawn";
        EXPECT_EQ(recording.count("fillPath") > 0, c.curve);
        if (!c.curve)
        {
            // Without a curve the view also refuses the press, so the gesture ends with no pass
            // played.
            EXPECT_FALSE(drag({{Point(5, 5)}}));
            continue;
        }
        // The fill's vertices: n + 3, up to its first fill.
        int vertices = 0;
        for (const auto& call : recording.getCalls())
        {
            // Restarting at each path and stopping at the first fill leaves the vertex count of
            // the first filled path.
            if (call.name == "beginPath") vertices = 0;
            if (call.name == "moveTo" || call.name == "lineTo") ++vertices;
            if (call.name == "fillPath") break;
        }
        EXPECT_GE(vertices, c.points + 3 - 1);
    }
}

TEST_F(EqDisplayTest, ChangesBeforeIdleRecomputeOnceAndTheEqGoingAwayKeepsThePicture)
{
    show();
    // Copied, not referenced, because the view's own curve changes with the idle pass.
    const std::vector<float> before = view->getCurve();
    eq->getBandGain(1).setNormalized(0.9f);
    eq->getBandQ(1).setNormalized(0.3f);
    EXPECT_TRUE(view->isDirty());
    EXPECT_EQ(view->getCurve(), before) << "nothing is computed before the idle pass";
    idle();
    EXPECT_FALSE(view->isDirty());
    const std::vector<float> after = view->getCurve();
    EXPECT_NE(after, before);

    // Gives up the test's reference while the view is still shown; the view has to notice and drop
    // its device. The null keeps TearDown from releasing the EQ twice.
    eq->releaseRef();
    eq = nullptr;
    EXPECT_EQ(view->getDevice(), nullptr);
    idle();
    // Called directly because the idle pass may find nothing to do; with no EQ to read, the last
    // curve has to stay.
    view->recompute();
    EXPECT_EQ(view->getCurve(), after);
    draw();
    // With no EQ to edit, a press is refused.
    EXPECT_FALSE(view->onMouseDown(Point(40, 20)));
}
