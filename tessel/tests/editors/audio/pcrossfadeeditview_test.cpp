// The crossfade curve pair: equal power replaces and locks both curves and
// ties their crossing points, its stock buttons move the crossing to the
// positions of their rows, equal gain mirrors the side edited last, the mix
// view's mean and power-sum lines (the power sum checked by numpy against the
// closed form of the curves), loading a pair switches the options to match,
// and mirroring comes to rest instead of echoing between the sides.

#include "editors/audio/pcrossfadeeditview.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/audio/pfadeeditview.h"
#include "events/waveformtesting.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uradiogroup.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/curves/mcurveview.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mspline.h"
#include "platform/display/display.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Returns a new curve whose single reference belongs to the caller. The curves handed to a
// PCurveLink below are not released again by these tests, while the stock curve of the button test
// is. An empty list gives a curve with a range but no points.
MInterpolator* linearCurve(std::vector<std::pair<double, double>> points)
{
    auto* curve = new MLinearInterpolator;
    curve->setRange(0.0, 100.0, 0.0, 100.0);
    for (const auto& [x, y] : points)
        curve->addPoint(MPoint(x, y));
    // The points are added straight to the curve, so the shape between them has to be worked out
    // before a view or a comparison reads it.
    curve->recalculate();
    return curve;
}

// Copies the coordinates instead of keeping the curve, so a list taken before a press still holds
// the old points after the curve was edited or replaced.
std::vector<std::pair<double, double>> pointsOf(const MInterpolator* curve)
{
    std::vector<std::pair<double, double>> out;
    for (int32 i = 0; i < curve->countPoints(); ++i)
        out.emplace_back(curve->getPoint(i)->x, curve->getPoint(i)->y);
    return out;
}

void expectPoints(const MInterpolator* curve, std::vector<std::pair<double, double>> expected)
{
    const auto shown = pointsOf(curve);
    // The sizes have to agree first, since the loop indexes both lists by the expected count. A
    // mismatch leaves only this helper; the calling test goes on.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(shown[i].first, expected[i].first, 1e-9) << "point " << i;
        EXPECT_NEAR(shown[i].second, expected[i].second, 1e-9) << "point " << i;
    }
}

// Counts every notice it hears, whoever sends it and whatever the message. It is used as a local
// variable, so it has to be removed from its subject before the scope ends.
class Counter : public CmObject
{
public:
    void update(CmObject*, int32) override { ++heard; }
    int32 heard = 0;
};

class CrossFadeEditViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        // Every test starts from two straight two-point lines, 100 to 0 and 0 to 100, with no
        // option pressed.
        open(linearCurve({{0, 100}, {100, 0}}), linearCurve({{0, 0}, {100, 100}}));
    }
    void TearDown() override
    {
        if (view) view->releaseRef();
        // Flushed after the view's release, so that notices still waiting are dealt with here and
        // do not run into the next test.
        flush();
    }
    // Swaps in a fresh view on a fresh pair. Curve pointers taken from the former view must not be
    // used after this call; arguments cloned from its curves are fine, because they are built
    // before the release below.
    void open(MInterpolator* fadeOut, MInterpolator* fadeIn)
    {
        if (view) view->releaseRef();
        auto* link = new PCurveLink(fadeOut, fadeIn);
        view = new PCrossFadeEditView(link);
        // The view holds its own reference to the pair, so the creating one can go at once.
        link->releaseRef();
    }
    static void flush()
    {
        // Handling one deferred notice can queue another, as when an edit on one side updates its
        // partner. Several passes let such a chain run out, and the fixed count ends the loop even
        // if the sides kept answering each other.
        for (int32 i = 0; i < 8; ++i)
            FDependencies::instance()->flushDeferred();
    }
    // Asked from the pair on each call, because equal power and a change of kind put new curve
    // objects in place of the old ones. A pointer kept across such a press goes stale.
    MInterpolator* fadeOut() const { return view->getLink()->getFadeOut(); }
    MInterpolator* fadeIn() const { return view->getLink()->getFadeIn(); }
    // Gives null both for a missing view and for one that is not a control, which lets press()
    // report the tag instead of crashing on the cast.
    static UValue* valueOf(UView* control)
    {
        return control && control->isA("UControl") ? static_cast<UControl*>(control)->getValue() : nullptr;
    }
    // A user's press: the value's edit reaches the view.
    void press(int32 tag, int32 state = 1)
    {
        UValue* value = nullptr;
        if (tag == PCrossFadeEditView::kEqualGainTag)
            value = view->getEqualGainValue();
        else if (tag == PCrossFadeEditView::kEqualPowerTag)
            value = view->getEqualPowerValue();
        else if (tag == PCrossFadeEditView::kFadeOutKindTag)
            value = view->getFadeOutKindGroup()->getValue();
        else if (tag == PCrossFadeEditView::kFadeInKindTag)
            value = view->getFadeInKindGroup()->getValue();
        else
            value = valueOf(view->getPresetButton(tag));
        ASSERT_NE(value, nullptr) << tag;
        value->editValue(state);
    }
    // What an edit in a curve editor does to its curve.
    static void moveCrossing(MInterpolator* curve, double x, double y)
    {
        curve->movePoint(1, MPoint(x, y));
        curve->recalculate();
    }
    PCrossFadeEditView* view = nullptr;
};

// About 0.7071. Two curves that meet at this level have squares of one half each, which add up to
// one.
const double kRootHalf = std::sqrt(0.5);

} // namespace

TEST_F(CrossFadeEditViewTest, EqualPowerReplacesBothCurvesLocksThemAndSwitchingOffRestoresTheKinds)
{
    // Kept only to compare addresses; the old curve is not read again after the press.
    MInterpolator* before = fadeOut();
    press(PCrossFadeEditView::kEqualPowerTag);
    flush();
    ASSERT_NE(fadeOut(), before);
    for (MInterpolator* curve : {fadeOut(), fadeIn()})
    {
        EXPECT_STREQ(curve->className(), "MEqualPowerInterpolator");
        ASSERT_EQ(curve->countPoints(), 3);
        EXPECT_NEAR(curve->getPoint(1)->x, 50.0, 1e-9);
        EXPECT_NEAR(curve->getPoint(1)->y, 100.0 * kRootHalf, 1e-9) << "the crossing at the root of one half";
    }
    EXPECT_NEAR(fadeOut()->getPoint(0)->y, 100.0, 1e-9);
    EXPECT_NEAR(fadeIn()->getPoint(0)->y, 0.0, 1e-9);
    // The editors show the new curves and may neither add points nor go below three.
    for (PFadeCurveEditor* editor : {view->getFadeOutEditor(), view->getFadeInEditor()})
    {
        EXPECT_EQ(editor->getCurveFlags() & MCurveView::kClickAdds, 0);
        EXPECT_EQ(editor->getMinimumPoints(), 3);
    }
    // Both curves are new objects, so an editor still attached to the old one would show and edit
    // a curve that no longer belongs to the pair.
    EXPECT_EQ(view->getFadeOutEditor()->getModel(), fadeOut());
    EXPECT_EQ(view->getFadeInEditor()->getModel(), fadeIn());
    EXPECT_EQ(view->getMixView()->getLink(), view->getLink());
    EXPECT_FALSE(view->getFadeOutKindGroup()->isControlEnabled());
    EXPECT_FALSE(view->getFadeInKindGroup()->isControlEnabled());
    EXPECT_EQ(view->getMixView()->getSumMode(), PFadeMixView::kPowerSum);
    EXPECT_EQ(view->getEqualPowerValue()->getValue(), 1) << "the pair's own notice leaves it on";

    press(PCrossFadeEditView::kEqualPowerTag, 0);
    flush();
    // The groups still show linear: both members become linear with the same points.
    for (MInterpolator* curve : {fadeOut(), fadeIn()})
    {
        EXPECT_STREQ(curve->className(), "MLinearInterpolator");
        // Switching off keeps the crossing as an ordinary point: the curves started with two
        // points and now have three.
        EXPECT_EQ(curve->countPoints(), 3);
    }
    for (PFadeCurveEditor* editor : {view->getFadeOutEditor(), view->getFadeInEditor()})
    {
        EXPECT_NE(editor->getCurveFlags() & MCurveView::kClickAdds, 0);
        EXPECT_EQ(editor->getMinimumPoints(), 2);
    }
    EXPECT_TRUE(view->getFadeOutKindGroup()->isControlEnabled());
    EXPECT_EQ(view->getMixView()->getSumMode(), PFadeMixView::kMeanSum);
}

TEST_F(CrossFadeEditViewTest, WithEqualPowerDraggingOneCrossingMovesTheOtherAndThePairComesToRest)
{
    press(PCrossFadeEditView::kEqualPowerTag);
    flush();
    Counter counter;
    view->getLink()->addDependent(&counter);
    // The pointers are collected once, before the first round, which works because a drag edits
    // the curves in place and does not replace them. The fade-in is dragged first, the fade-out
    // second.
    for (const auto& [moved, other] : {std::pair{fadeIn(), fadeOut()}, std::pair{fadeOut(), fadeIn()}})
    {
        const double x = moved == fadeIn() ? 30.0 : 80.0;
        // The height of 40 is a deliberate wrong value. Only the position may come through: in the
        // first round both crossings end at x 30 with y near 70.71.
        moveCrossing(moved, x, 40.0);
        flush();
        EXPECT_NEAR(other->getPoint(1)->x, x, 1e-9);
        EXPECT_NEAR(other->getPoint(1)->y, 100.0 * kRootHalf, 1e-9);
        EXPECT_NEAR(moved->getPoint(1)->y, 100.0 * kRootHalf, 1e-9) << "the curve keeps its height";
    }
    EXPECT_EQ(view->getLastEdited(), PCrossFadeEditView::kFadeOutSide);
    // Taken once the pair has settled, so that a further flush shows whether anything is still
    // going back and forth.
    const int32 heard = counter.heard;
    flush();
    EXPECT_EQ(counter.heard, heard) << "no echo between the sides";
    // Two drags were made, so this allows two notices from the pair for each.
    EXPECT_LE(heard, 4);
    // The counter lives on the stack and the pair outlives it; left attached, it would be called
    // after its end.
    view->getLink()->removeDependent(&counter);
}

TEST_F(CrossFadeEditViewTest, EqualPowerButtonsPutTheCrossingAtTheirRowsPositions)
{
    press(PCrossFadeEditView::kEqualPowerTag);
    flush();
    // Marks the buttons that leave the crossing alone. It lies outside the 0 to 1 range of real
    // positions, and the comparison further down is exact because the same constant is used.
    const double none = -1.0;
    // Tags from 2000 are the fade-out's buttons and tags from 3000 the fade-in's. Positions are
    // fractions of the curve's width: 0.05 means x 5, and 1 minus the root of one half means x of
    // about 29.29.
    const struct
    {
        int32 tag;
        double position;
    } rows[] = {
        {2000, none}, {2001, 0.05},      {2002, 0.1},    {2003, 0.2},    {2004, 1.0 - kRootHalf},
        {2005, 0.5},  {2006, 0.75},      {2007, 0.9375}, {3000, 0.0625}, {3001, 0.25},
        {3002, 0.5},  {3003, kRootHalf}, {3004, 0.8},    {3005, 0.9},    {3006, 0.95},
        {3007, none},
    };
    for (const auto& row : rows)
    {
        // From a known place, so that "none" shows as no move.
        moveCrossing(fadeOut(), 42.0, 0.0);
        flush();
        // Confirms that both sides really start at 42; otherwise a button that moves nothing could
        // not be told from one that failed.
        ASSERT_NEAR(fadeIn()->getPoint(1)->x, 42.0, 1e-9);
        press(row.tag);
        flush();
        const double expected = row.position == none ? 42.0 : 100.0 * row.position;
        EXPECT_NEAR(fadeOut()->getPoint(1)->x, expected, 1e-9) << row.tag;
        EXPECT_NEAR(fadeIn()->getPoint(1)->x, expected, 1e-9) << row.tag << ": the other side follows";
        EXPECT_STREQ(fadeOut()->className(), "MEqualPowerInterpolator") << row.tag;
    }
}

TEST_F(CrossFadeEditViewTest, ButtonsWithBothOptionsOffGiveTheStockShapesOfTheirSideOnly)
{
    for (const auto& [tag, side] : {std::pair{2002, 0}, std::pair{3006, 1}, std::pair{2007, 0}})
    {
        // A fresh pair for each button, so no round sees the shape left by the one before.
        open(linearCurve({{0, 100}, {100, 0}}), linearCurve({{0, 0}, {100, 100}}));
        MInterpolator* pressed = side == 0 ? fadeOut() : fadeIn();
        MInterpolator* other = side == 0 ? fadeIn() : fadeOut();
        const auto untouched = pointsOf(other);
        press(tag);
        flush();
        MInterpolator* stock = linearCurve({});
        // The expected shape comes from applying the same stock table to an empty curve. The
        // remainder of the tag is the row: 3006 is row 6 of the fade-in table.
        ASSERT_TRUE(PFadeEditView::applyPreset(
            stock, side == 0 ? PFadeEditView::kFadeOutPresets : PFadeEditView::kFadeInPresets, tag % 1000));
        expectPoints(pressed, pointsOf(stock));
        stock->releaseRef();
        expectPoints(other, untouched);
    }
}

TEST_F(CrossFadeEditViewTest, EqualGainMirrorsTheSideEditedLastAndTheMeanLineLiesFlat)
{
    // Nothing edited yet: the fade-out becomes the mirror of the fade-in.
    open(linearCurve({{0, 100}, {60, 70}, {100, 0}}), linearCurve({{0, 0}, {30, 80}, {100, 100}}));
    press(PCrossFadeEditView::kEqualGainTag);
    flush();
    // Mirroring keeps x and turns y into 100 minus y, so the fade-in's point at 30, 80 becomes 30,
    // 20. The fade-out's own point at 60, 70 is gone.
    expectPoints(fadeOut(), {{0, 100}, {30, 20}, {100, 0}});
    expectPoints(fadeIn(), {{0, 0}, {30, 80}, {100, 100}});

    // An edit of the fade-out now drags the fade-in along as its mirror.
    moveCrossing(fadeOut(), 70.0, 60.0);
    flush();
    expectPoints(fadeIn(), {{0, 0}, {70, 40}, {100, 100}});
    EXPECT_EQ(view->getLastEdited(), PCrossFadeEditView::kFadeOutSide);

    WaveformTesting::WaveRecorder port;
    PFadeMixView* mix = view->getMixView();
    mix->drawMix(port);
    // One pixel at the top and one at the bottom lie outside the drawing area, which is why the
    // expected rows below begin at 1.
    const int32 height = mix->getHeight() - 2;
    ASSERT_EQ(port.polylines.size(), 3u) << "two curves and the mean";
    EXPECT_EQ(port.polylineColors[0], UColor(1));
    EXPECT_EQ(port.polylineColors[2], UColor(18));
    ASSERT_EQ(port.polylines[2].size(), static_cast<size_t>(mix->getWidth() - 2));
    // Mirrored curves add up to 100 at each position, for example 60 and 40 at x 70, so their mean
    // is 50 and the line stays on the middle row. One pixel is allowed for rounding.
    for (const auto& point : port.polylines[2])
        EXPECT_NEAR(point.y, 1 + height / 2.0, 1.0) << "at x " << point.x;

    // Switched off and on again, the side edited last is the source.
    press(PCrossFadeEditView::kEqualGainTag, 0);
    // With the option off this edit stays on its side, but it still makes the fade-in the side
    // edited last. That is why the second press gives the fade-out 20, 90 and does not overwrite
    // the fade-in.
    moveCrossing(fadeIn(), 20.0, 10.0);
    flush();
    // Off: no mirror.
    expectPoints(fadeOut(), {{0, 100}, {70, 60}, {100, 0}});
    press(PCrossFadeEditView::kEqualGainTag);
    flush();
    expectPoints(fadeOut(), {{0, 100}, {20, 90}, {100, 0}});
}

TEST_F(CrossFadeEditViewTest, EqualGainBetweenCurvesOfDifferentKindsGivesTheTargetTheSourcesKind)
{
    // Here the state is the kind to select, not on or off.
    press(PCrossFadeEditView::kFadeInKindTag, PFadeEditView::kDampedSpline);
    flush();
    ASSERT_STREQ(fadeIn()->className(), "MConstrainedSpline");
    EXPECT_STREQ(fadeOut()->className(), "MLinearInterpolator") << "the other member keeps its kind";
    EXPECT_EQ(view->getFadeInEditor()->getModel(), fadeIn());
    press(PCrossFadeEditView::kEqualGainTag);
    flush();
    // The kind change counts as an edit of the fade-in.
    EXPECT_STREQ(fadeOut()->className(), "MConstrainedSpline");
    // The target's kind was changed by the mirroring and not by a press, so its radio group has to
    // follow.
    EXPECT_EQ(view->getFadeOutKindGroup()->getValue()->getValue(), PFadeEditView::kDampedSpline);
    // The two end points are already mirrors of each other, so only the kind changes and not the
    // points.
    expectPoints(fadeOut(), {{0, 100}, {100, 0}});
    EXPECT_EQ(view->getFadeOutEditor()->getModel(), fadeOut());
}

// The options exclude each other in both directions, and the one pressed last wins. The first two
// presses come without a flush between them, so this holds even while notices from the first are
// pending.
TEST_F(CrossFadeEditViewTest, EqualPowerOnUnticksEqualGainAndEqualGainOnSwitchesEqualPowerOff)
{
    press(PCrossFadeEditView::kEqualGainTag);
    press(PCrossFadeEditView::kEqualPowerTag);
    flush();
    EXPECT_EQ(view->getEqualGainValue()->getValue(), 0);
    press(PCrossFadeEditView::kEqualGainTag);
    flush();
    EXPECT_EQ(view->getEqualPowerValue()->getValue(), 0);
    EXPECT_STRNE(fadeOut()->className(), "MEqualPowerInterpolator");
    EXPECT_TRUE(view->getFadeOutKindGroup()->isControlEnabled());
}

TEST_F(CrossFadeEditViewTest, LoadingAPairSwitchesEqualPowerToMatchItsCurves)
{
    auto* powered = new PCurveLink(linearCurve({{0, 100}, {100, 0}}), linearCurve({{0, 0}, {100, 100}}));
    // A second view builds the default equal-power pair for us.
    {
        // The helper view changes the pair itself, so the equal-power curves stay in it after the
        // helper is released; the test still holds its own reference.
        auto* maker = new PCrossFadeEditView(powered);
        maker->getEqualPowerValue()->editValue(1);
        maker->releaseRef();
    }
    ASSERT_STREQ(powered->getFadeOut()->className(), "MEqualPowerInterpolator");
    // The expectations that follow come without a flush: loading a pair has to bring options,
    // editors and mix view into line at once.
    view->getLinkHolder().replaceObject(powered, nullptr);
    powered->releaseRef();
    EXPECT_EQ(view->getEqualPowerValue()->getValue(), 1);
    EXPECT_EQ(view->getFadeInEditor()->getMinimumPoints(), 3);
    EXPECT_EQ(view->getMixView()->getSumMode(), PFadeMixView::kPowerSum);

    auto* plain = new PCurveLink(linearCurve({{0, 100}, {100, 0}}), linearCurve({{0, 0}, {100, 100}}));
    view->getLinkHolder().replaceObject(plain, nullptr);
    plain->releaseRef();
    EXPECT_EQ(view->getEqualPowerValue()->getValue(), 0);
    EXPECT_STREQ(fadeOut()->className(), "MLinearInterpolator") << "the loaded curves stay";
    EXPECT_EQ(view->getFadeOutEditor()->getMinimumPoints(), 2);

    // A view opened on an equal-power pair starts with the option on.
    open(static_cast<MInterpolator*>(view->getLink()->getFadeOut()->clone()),
         static_cast<MInterpolator*>(view->getLink()->getFadeIn()->clone()));
    // The counterpart to the check at the end: a view opened on copies of the linear curves starts
    // with the option off.
    EXPECT_EQ(view->getEqualPowerValue()->getValue(), 0);
    auto* again = new PCurveLink(linearCurve({{0, 100}, {100, 0}}), linearCurve({{0, 0}, {100, 100}}));
    {
        auto* maker = new PCrossFadeEditView(again);
        maker->getEqualPowerValue()->editValue(1);
        maker->releaseRef();
    }
    // Copies are passed because the new pair takes over its curves, while the pair they come from
    // still holds the originals until its release below.
    open(static_cast<MInterpolator*>(again->getFadeOut()->clone()),
         static_cast<MInterpolator*>(again->getFadeIn()->clone()));
    again->releaseRef();
    EXPECT_EQ(view->getEqualPowerValue()->getValue(), 1);
    EXPECT_FALSE(view->getFadeOutKindGroup()->isControlEnabled());
}

TEST_F(CrossFadeEditViewTest, TheDefaultEqualPowerPairsPowerSumStaysAtHalfHeight)
{
    // A missing interpreter fails the test here with a clear message instead of skipping the
    // comparison. Without numpy the script stops at its import, which also gives a nonzero exit
    // code.
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-numpy is needed";
    press(PCrossFadeEditView::kEqualPowerTag);
    flush();
    WaveformTesting::WaveRecorder port;
    PFadeMixView* mix = view->getMixView();
    mix->drawMix(port);
    const int32 width = mix->getWidth() - 2;
    const int32 height = mix->getHeight() - 2;
    ASSERT_EQ(port.polylines.size(), 3u);
    // The third line's colour tells the modes apart: 12 for the power sum here, 18 for the mean in
    // the equal-gain test.
    EXPECT_EQ(port.polylineColors[2], UColor(12));

    // numpy draws the same lines from the curves' closed form (the square
    // roots of the fade position) and checks the power sum against half height.
    QuivraTesting::TempFolder folder("quivra-powersum");
    // Rows count downwards, so a level is subtracted from the height and moved by the one-pixel
    // edge. The sum is drawn at half scale: a power of 1 with a height of 98 gives row 1 + 49 =
    // 50. The tiny addend keeps a value just under a whole number from being cut to the row above.
    // The names of failed checks are printed for the failure message.
    std::ofstream(folder.at("check.py")) << R"(import sys
import numpy as np
rows = [list(map(int, line.split())) for line in open(sys.argv[1])]
width, height = rows[0]
drawn_out, drawn_in, drawn_sum = (np.array(r[1::2]) for r in rows[1:4])
t = np.arange(width) / width
fade_in, fade_out = np.sqrt(t), np.sqrt(1 - t)
def pixels(level):
    return 1 + np.trunc(height - level + 1e-9).astype(int)
problems = []
for name, drawn, level in (("out", drawn_out, fade_out * height), ("in", drawn_in, fade_in * height)):
    if np.max(np.abs(drawn - pixels(level))) > 1:
        problems.append(name)
power = np.sqrt(fade_out ** 2 + fade_in ** 2)
if not np.allclose(power, 1.0):
    problems.append("closed form")
if np.max(np.abs(drawn_sum - pixels(power * 0.5 * height))) > 1:
    problems.append("sum")
middle = width // 2
if abs(drawn_sum[middle] - (1 + height / 2)) > 1:
    problems.append("middle %d" % drawn_sum[middle])
if problems:
    print(" ".join(problems))
    sys.exit(1)
)";
    std::ostringstream out;
    // The first row holds width and height, then each line gets a row of alternating x and y. The
    // script takes every second number as y and relies on the order fade-out, fade-in, sum.
    out << width << " " << height << "\n";
    for (const auto& line : port.polylines)
    {
        for (const auto& point : line)
            out << point.x << " " << point.y << " ";
        out << "\n";
    }
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // script reads it.
    std::ofstream(folder.at("lines.txt")) << out.str();
    std::string output;
    EXPECT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + folder.at("check.py") + "' '" +
                                            folder.at("lines.txt") + "'",
                                        output),
              0)
        << "numpy disagrees: " << output;
}

TEST_F(CrossFadeEditViewTest, ThePairIsAPresetObjectByName)
{
    // Made by name alone, the pair gets no curves, so it must cope with being empty: the count is
    // 0 and there is no member to read.
    CmObject* made = FClassRegistry::instance()->createInstance("PCurveLink");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("FMultiPreset"));
    EXPECT_EQ(static_cast<PCurveLink*>(made)->countElements(), 0);
    made->releaseRef();
}

namespace
{

// The mix view's pixels in the window's back buffer, row by row.
std::vector<uint32_t> mixRows(UWindow* window, PFadeMixView* mix)
{
    Platform::Surface* surface = window->getBackBuffer();
    // Drawing still waiting in the surface has to be finished before its pixels are copied.
    surface->flush();
    Platform::Image picture;
    // An empty result means the picture could not be taken; the test checks its first capture for
    // this.
    if (!surface->toImage(picture)) return {};
    Veltraxon::Point origin(0, 0);
    // The view's own corner is turned into window coordinates, because the back buffer covers the
    // whole window and not just the mix view.
    mix->toWindowCoords(origin);
    std::vector<uint32_t> pixels;
    for (int32 y = origin.y; y < origin.y + mix->getHeight(); ++y)
        for (int32 x = origin.x; x < origin.x + mix->getWidth(); ++x)
            pixels.push_back(picture.getPixel(x, y));
    return pixels;
}

} // namespace

TEST_F(CrossFadeEditViewTest, AnEditOfEitherCurveRepaintsTheMixInAShownWindow)
{
    Platform::HeadlessDisplay display;
    // The display has to be in place before the window is created and shown.
    UPlatformDisplay::set(&display);
    const URect& size = view->getFrameRect();
    auto* window = new UWindow(URect(0, 0, size.getWidth(), size.getHeight()), u"pair");
    window->show();
    window->setUpdateLocked(false);
    // The window and the fixture each need a reference: closing the window gives up one, and
    // TearDown releases the other.
    view->retain();
    window->addView(view);
    // Covers whatever showing the window has drawn with one flat colour, so the first capture
    // holds no curves and any later painting stands out.
    window->getBackBuffer()->fill(0xFF123456);
    const std::vector<uint32_t> before = mixRows(window, view->getMixView());
    ASSERT_FALSE(before.empty());
    // The fade-in has two points here, so this moves its end point.
    moveCrossing(fadeIn(), 80.0, 20.0);
    flush();
    const std::vector<uint32_t> after = mixRows(window, view->getMixView());
    EXPECT_TRUE(after != before) << "the mix was drawn";
    // The first comparison only shows that something was painted over the flat colour. This second
    // edit changes the height alone and must alter the picture again, which proves that the new
    // curve is drawn.
    moveCrossing(fadeIn(), 80.0, 60.0);
    flush();
    EXPECT_TRUE(mixRows(window, view->getMixView()) != after) << "and drawn again after the next edit";
    // The order matters: windows close first, their remaining messages are delivered next, and
    // only then is the display taken away, before the local object it points to goes out of scope.
    UDesktop::closeAll();
    FMessenger::instance()->deliverMessages();
    UPlatformDisplay::set(nullptr);
}
