// The crossfade editor's curve panels: the edited copy of each fade's curve,
// its kinds and stock shapes, the equal-power presets, linking the two sides
// as mirror images, and what reaches the model (one "Set Fade Curve" step, or
// nothing for a curve that did not really change).
//
// One pair on one track: the left event 0..2 s, the right one from 1.8 s,
// fades of 0.2 s. Model fade curves run over 0..0.2 s by 0..1; the panels'
// stock shapes over 0..100 by 0..100.

#include "editors/audio/pcrossfadecurvecontroller.h"

#include "audio/events/mfade.h"
#include "base/actions/gaction.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "editors/audio/pcrossfadeeditor.h"
#include "editors/audio/pfadeeditview.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "model/curves/mcurveview.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mspline.h"
#include "model/editing/meditvalues.h"
#include "platform/display/display.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace AudioCommandTesting;
using Tag = MCrossfadeEditUnitController::Tag;

namespace
{

// Builds a three-point curve in the stock box of 0..100 by 0..100, where falling decides which end
// sits at 100. The middle point at x 50 is the starting fraction 0.5 that the preset test expects
// again after an undo. The callers pass the new curve straight to a fade's setCurve() and release
// nothing themselves.
MInterpolator* equalPowerCurve(bool falling)
{
    auto* curve = new MEqualPowerInterpolator;
    curve->setRange(0.0, 100.0, 0.0, 100.0);
    curve->addPoint(MPoint(0.0, falling ? 100.0 : 0.0));
    curve->addPoint(MPoint(50.0, 50.0));
    curve->addPoint(MPoint(100.0, falling ? 0.0 : 100.0));
    curve->recalculate();
    return curve;
}

// The point's x as a fraction of the curve's width.
double xFraction(const MInterpolator* curve, int32 index)
{
    // Dividing by the width makes curves in different boxes comparable: x 25 in a box of 0..100
    // and x 0.05 in a box of 0..0.2 both give 0.25. The curve needs a range wider than zero and a
    // point at the given index.
    return (curve->getPoint(index)->x - curve->getXMin()) / (curve->getXMax() - curve->getXMin());
}

// SetUp() prepares the pair but no controller, because the controller reads the fades when it is
// built. A test first gives the fades the curves it wants, then calls edit(), and then works
// through out, in and the controller's values.
class FadeCurveControllerTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: root and node, used a few lines below, come from it.
        AudioCommandFixture::SetUp();
        UPlatformDisplay::set(&display);
        editContext = new MEditContext(root, node);
        history = MCommand::historyOf(root);
        // Emptied so that steps() counts what the test does. The exact counts in the tests also
        // rely on the pair's set-up, edit() and unlink() recording nothing.
        history->clear();
        FHostClasses::runRegistrars();
        left = event(0.0, 2.0);
        // The overlap runs from 1.8 to 2.0 s, so a fade of 0.2 s on each side fills it exactly.
        // The third argument starts the event 1 s into its clip.
        right = event(1.8, 2.0, 1.0);
        left->setFadeOutLength(0.2);
        right->setFadeInLength(0.2);
        left->setCrossfadePartner(right);
        left->setCrossfadeSymmetric(true);
    }
    void TearDown() override
    {
        // Tests that build several controllers release each one and set the pointer to null, so
        // the last one is not released twice here.
        if (controller) controller->releaseRef();
        history->clear();
        editContext->releaseRef();
        // The display is a member of this fixture, so its address must not stay installed once the
        // test object is gone.
        UPlatformDisplay::set(nullptr);
        AudioCommandFixture::TearDown();
    }
    // The editor's controller with both panels.
    void edit()
    {
        // Overwrites the pointer without releasing an earlier controller; a test that calls edit()
        // in a loop releases the old one first.
        controller = new MCrossfadeEditUnitController(left, editContext);
        out = controller->curveSubController("fadeOutCurve");
        in = controller->curveSubController("fadeInCurve");
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
    }
    // What the project tells its editors after a change.
    void refresh() { controller->update(root, 1); }
    // A click as the skin's button sends it: on, then off again. The tests expect a whole press to
    // leave at most one undo step, so the second edit must not record anything.
    void press(MFadeCurveController* side, int32 tag)
    {
        side->getValue(tag)->editValue(1);
        side->getValue(tag)->editValue(0);
    }
    // Needs edit() first. The panels start linked for mirrored curves, so tests about one side
    // alone have to call this before they change anything.
    void unlink()
    {
        controller->getValue(Tag::kCurvesLinked)->editValue(0);
        ASSERT_EQ(out->getLinked(), nullptr);
    }
    // Gives an empty string when there is nothing to undo, so a comparison with a title fails
    // instead of reading through null. The text is copied because the FString it comes from is a
    // temporary.
    std::string undoTitle()
    {
        GAction* last = history->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    // Counts by undoing until the history refuses and then redoing the same number, which leaves
    // the project as it was found. It can therefore be called in the middle of a test.
    int steps()
    {
        int count = 0;
        while (history->undo())
            ++count;
        for (int i = 0; i < count; ++i)
            history->redo();
        return count;
    }

    Platform::HeadlessDisplay display;
    MEditContext* editContext = nullptr;
    GActionProcessor* history = nullptr;
    // Owned by the fixture once edit() has run, null before that.
    MCrossfadeEditUnitController* controller = nullptr;
    // Both panels are borrowed from the controller and made by it on request; they are not
    // released here and must not be used after the controller is gone.
    MFadeCurveController* out = nullptr;
    MFadeCurveController* in = nullptr;
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
};

} // namespace

TEST_F(FadeCurveControllerTest, ValuesAsSpeltAndOnlyTheTwoPanelsAreMade)
{
    edit();
    // The index in this list is the tag: 0..2 are the curve kinds and 3..10 the presets 1..8,
    // which is why another test gets a preset's index as tag - 3. Values are found by these exact
    // strings, so the spelling is part of what is checked.
    const char8* names[] = {"fadeCurveSpline", "fadeCurveDamped", "fadeCurveLienar", "fadePreset1",
                            "fadePreset2",     "fadePreset3",     "fadePreset4",     "fadePreset5",
                            "fadePreset6",     "fadePreset7",     "fadePreset8"};
    for (int32 tag = 0; tag <= 10; ++tag)
    {
        UValue* value = out->findValue(names[tag]);
        ASSERT_NE(value, nullptr) << names[tag];
        EXPECT_EQ(value->getTag(), tag) << names[tag];
    }
    // Pins the lookup to the spelling in the list above: this variant must find nothing.
    EXPECT_EQ(out->findValue("fadeCurveLinear"), nullptr);
    EXPECT_EQ(controller->curveSubController("fadeOutCurve"), out) << "made once";
    EXPECT_EQ(controller->findSubController("fadeInCurve"), in) << "reached by the skin's name";
    EXPECT_EQ(controller->findSubController("fadeCurve"), nullptr);
    EXPECT_TRUE(out->isFadeOutSide());
    EXPECT_FALSE(in->isFadeOutSide());
    EXPECT_EQ(out->getModelCurve(), left->getFadeOutCurve());
    EXPECT_EQ(in->getModelCurve(), right->getFadeInCurve());
    // The straight default fades are mirror images: the panels start linked.
    EXPECT_EQ(controller->getValue(Tag::kCurvesLinked)->getValue(), 1);
    // The link is held by the panels themselves, apart from the switch that shows it; the
    // equal-power test has a case where the two differ.
    EXPECT_EQ(out->getLinked(), in);
    EXPECT_EQ(controller->getValue(Tag::kEqualPower)->getValue(), 0);
}

TEST_F(FadeCurveControllerTest, TheCurveViewEditsTheCopyAndFollowsItsKind)
{
    edit();
    FViewNode node;
    node.setSize(0, 0, 200, 100);
    EXPECT_EQ(out->createView("otherView", &node), nullptr);
    UView* view = out->createView("curveView", &node);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isA("MCurveEditor"));
    // The cast rests on the class check just above, which ends the test if the view is of another
    // class.
    auto* editor = static_cast<MCurveEditor*>(view);
    EXPECT_EQ(editor->getModel(), out->getEditedCurve());
    EXPECT_NE(out->getEditedCurve(), left->getFadeOutCurve()) << "a copy, not the model's curve";
    EXPECT_TRUE(editor->getCurveFlags() & MCurveView::kClickAdds);
    EXPECT_EQ(editor->getEndPointMode(), MCurveEditor::kEndPointsMoveY);

    // Switching the kind replaces the curve object instead of altering it. A view that kept its
    // old pointer would go on editing a curve the panel no longer uses.
    controller->getValue(Tag::kEqualPower)->editValue(1);
    EXPECT_TRUE(out->getEditedCurve()->isTypeOf("MEqualPowerInterpolator"));
    EXPECT_EQ(editor->getModel(), out->getEditedCurve()) << "the view follows the exchanged curve";
    EXPECT_FALSE(editor->getCurveFlags() & MCurveView::kClickAdds);
    EXPECT_FALSE(editor->getCurveFlags() & MCurveView::kEndPointsEditable);
    for (int32 tag = 0; tag <= 2; ++tag)
        EXPECT_FALSE(out->getValue(tag)->isEnabled()) << tag;
    // createView() handed the test a reference of its own; it is given back while the controller
    // still exists.
    view->releaseRef();
}

TEST_F(FadeCurveControllerTest, EqualPowerPresetsMoveTheMiddlePointOfBothSides)
{
    // Set before edit(), since the kind found in the model decides whether a new controller starts
    // with equal power on and its panels linked.
    left->getFadeOut()->setCurve(equalPowerCurve(true));
    right->getFadeIn()->setCurve(equalPowerCurve(false));
    struct Case
    {
        bool fadeOutSide;
        int32 tag;
        double fraction;
    };
    // The fractions are those of the middle point. The fade-out reads the table from its other end
    // and mirrors it: its preset 1 is one minus the fade-in's preset 8, 1 - 0.95 = 0.05, and its
    // preset 8 is 1 - 0.0625 = 0.9375.
    const Case cases[] = {
        {false, 3, 0.0625},         // preset 1 of the fade-in
        {true, 3, 0.05},            // preset 1 of the fade-out: 1 - 0.95
        {false, 6, std::sqrt(0.5)}, // preset 4
        {false, 7, std::sqrt(0.5)}, // preset 5: the same fraction
        {true, 10, 1.0 - 0.0625},   // preset 8 of the fade-out: 1 - table[0]
        {false, 10, 0.95},
    };
    for (const Case& c : cases)
    {
        history->clear();
        edit();
        ASSERT_EQ(controller->getValue(Tag::kEqualPower)->getValue(), 1);
        ASSERT_EQ(out->getLinked(), in) << "equal-power curves are linked";
        MFadeCurveController* side = c.fadeOutSide ? out : in;
        // Pressed on one panel, yet both fades are checked below for the same fraction: the mirror
        // turns y over and leaves x alone.
        press(side, c.tag);
        const std::string label =
            std::string(c.fadeOutSide ? "fade-out" : "fade-in") + " tag " + std::to_string(c.tag);
        EXPECT_NEAR(xFraction(side->getEditedCurve(), 1), c.fraction, 1e-9) << label;
        // Both fades in the model carry the moved point, in one step.
        EXPECT_NEAR(xFraction(left->getFadeOutCurve(), 1), c.fraction, 1e-9) << label;
        EXPECT_NEAR(xFraction(right->getFadeInCurve(), 1), c.fraction, 1e-9) << label;
        EXPECT_TRUE(left->getFadeOutCurve()->isTypeOf("MEqualPowerInterpolator")) << label;
        EXPECT_EQ(steps(), 1) << label;
        EXPECT_EQ(undoTitle(), "Set Fade Curve") << label;
        // Brings both fades back to 0.5, so the next case starts from the same shape with a new
        // controller.
        ASSERT_TRUE(history->undo());
        EXPECT_NEAR(xFraction(left->getFadeOutCurve(), 1), 0.5, 1e-9) << label;
        EXPECT_NEAR(xFraction(right->getFadeInCurve(), 1), 0.5, 1e-9) << label;
        controller->releaseRef();
        controller = nullptr;
    }
}

TEST_F(FadeCurveControllerTest, OtherPresetsBecomeSplinesExceptTheFourthAndTakeTheStockShapes)
{
    struct Case
    {
        int32 tag;
        const char* expectedClass;
    };
    // Tag 6 is the fourth preset, the one that stays linear; the first and the eighth stand for
    // those that become splines.
    const Case cases[] = {{3, "MFramedSpline"}, {6, "MLinearInterpolator"}, {10, "MFramedSpline"}};
    for (const Case& c : cases)
    {
        history->clear();
        edit();
        unlink();
        press(in, c.tag);
        MInterpolator* edited = in->getEditedCurve();
        EXPECT_TRUE(edited->isTypeOf(c.expectedClass)) << c.tag;
        // The expected shape is fetched from the fade view's own preset code rather than written
        // out here, so this checks that both editors give the same shapes.
        auto* stock = new MLinearInterpolator;
        PFadeEditView::applyPreset(stock, PFadeEditView::kFadeInPresets, c.tag - 3);
        ASSERT_EQ(edited->countPoints(), stock->countPoints()) << c.tag;
        for (int32 i = 0; i < stock->countPoints(); ++i)
        {
            // Exact equality is possible because the edited copy keeps the stock box of 0..100.
            // The model's curve is scaled, so it is compared with a tolerance below: a stock point
            // at x 50 and y 80 would land at 0.1 s and 0.8.
            EXPECT_DOUBLE_EQ(edited->getPoint(i)->x, stock->getPoint(i)->x) << c.tag;
            EXPECT_DOUBLE_EQ(edited->getPoint(i)->y, stock->getPoint(i)->y) << c.tag;
        }
        // The model takes the shape in its own ranges; the other side stays.
        MInterpolator* model = right->getFadeInCurve();
        EXPECT_TRUE(model->isTypeOf(c.expectedClass)) << c.tag;
        EXPECT_EQ(model->countPoints(), stock->countPoints()) << c.tag;
        EXPECT_NEAR(model->getXMax() - model->getXMin(), 0.2, 1e-9) << c.tag;
        EXPECT_NEAR(model->getPoint(1)->x, stock->getPoint(1)->x / 100.0 * 0.2, 1e-9) << c.tag;
        EXPECT_NEAR(model->getPoint(1)->y, stock->getPoint(1)->y / 100.0, 1e-9) << c.tag;
        EXPECT_TRUE(left->getFadeOutCurve()->isTypeOf("MLinearInterpolator")) << c.tag;
        EXPECT_EQ(left->getFadeOutCurve()->countPoints(), 2) << c.tag;
        EXPECT_EQ(steps(), 1) << c.tag;
        EXPECT_EQ(undoTitle(), "Set Fade Curve") << c.tag;
        stock->releaseRef();
        // Undone to the bottom so that the next case finds the straight fade again.
        while (history->undo())
        {
        }
        controller->releaseRef();
        controller = nullptr;
    }
}

TEST_F(FadeCurveControllerTest, TheDampedKindKeepsPointsAndBoxAndASecondChoiceChangesNothing)
{
    edit();
    unlink();
    MInterpolator* before = out->getEditedCurve();
    // The numbers are copied out because the press exchanges the curve; the old pointer is not
    // used after it.
    const double xMax = before->getXMax(), yMax = before->getYMax();
    const int32 count = before->countPoints();
    press(out, MFadeCurveController::kDamped);
    MInterpolator* damped = out->getEditedCurve();
    ASSERT_TRUE(damped->isTypeOf("MConstrainedSpline"));
    EXPECT_EQ(damped->getXMax(), xMax);
    EXPECT_EQ(damped->getYMax(), yMax);
    ASSERT_EQ(damped->countPoints(), count);
    EXPECT_EQ(damped->getPoint(0)->y, 1.0);
    // press() ends by editing the value to 0, yet the chosen kind still reads 1: these values show
    // a state and do not follow the button's release.
    EXPECT_EQ(out->getValue(MFadeCurveController::kDamped)->getValue(), 1);
    EXPECT_EQ(out->getValue(MFadeCurveController::kLinear)->getValue(), 0);
    EXPECT_TRUE(left->getFadeOutCurve()->isTypeOf("MConstrainedSpline")) << "the kind reaches the model";
    EXPECT_EQ(steps(), 1);
    press(out, MFadeCurveController::kDamped);
    // The same pointer proves that choosing the current kind again does not even rebuild the copy.
    EXPECT_EQ(out->getEditedCurve(), damped);
    EXPECT_EQ(steps(), 1);
}

TEST_F(FadeCurveControllerTest, ALinkedChangeOfTheFadeInIsOneStepAndTheFadeOutItsMirror)
{
    edit();
    ASSERT_EQ(in->getLinked(), out);
    // The copy still has the model's box here, 0..0.2 by 0..1, so the new point is given in
    // seconds and gain.
    MInterpolator* edited = in->getEditedCurve();
    // What the curve editor does to its model: a new middle point.
    ASSERT_GE(edited->addPoint(MPoint(0.05, 0.8)), 0);
    // The model is read directly after this call, so the change has to reach both fades by the
    // time it returns.
    edited->recalculate();
    MInterpolator* fadeIn = right->getFadeInCurve();
    MInterpolator* fadeOut = left->getFadeOutCurve();
    ASSERT_EQ(fadeIn->countPoints(), 3);
    ASSERT_EQ(fadeOut->countPoints(), 3);
    EXPECT_NEAR(fadeIn->getPoint(1)->y, 0.8, 1e-9);
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(fadeOut->getPoint(i)->x, fadeIn->getPoint(i)->x, 1e-9) << i;
        // Mirrored in y at the same x: the new point at 0.8 on the fade-in must appear at 0.2 on
        // the fade-out.
        EXPECT_NEAR(fadeOut->getPoint(i)->y, 1.0 - fadeIn->getPoint(i)->y, 1e-9) << i;
    }
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Set Fade Curve");
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(right->getFadeInCurve()->countPoints(), 2);
    EXPECT_EQ(left->getFadeOutCurve()->countPoints(), 2);

    // Told of the undo, the panels show the model's curves again, still linked.
    refresh();
    // Compares pointers: after an undo the panel must refer to the curve the fade has now.
    EXPECT_EQ(in->getModelCurve(), right->getFadeInCurve());
    EXPECT_EQ(in->getEditedCurve()->countPoints(), 2);
    EXPECT_EQ(out->getEditedCurve()->countPoints(), 2);
    EXPECT_EQ(controller->getValue(Tag::kCurvesLinked)->getValue(), 1);
    EXPECT_EQ(history->getUndoAction(), nullptr) << "showing the model's curve records nothing";
}

TEST_F(FadeCurveControllerTest, AnUnlinkedChangeReachesOnlyItsOwnFade)
{
    edit();
    unlink();
    MInterpolator* edited = out->getEditedCurve();
    ASSERT_GE(edited->addPoint(MPoint(0.1, 0.3)), 0);
    edited->recalculate();
    EXPECT_EQ(left->getFadeOutCurve()->countPoints(), 3);
    EXPECT_EQ(right->getFadeInCurve()->countPoints(), 2);
    EXPECT_EQ(steps(), 1);
    // This flag decides the direction when the sides are linked again: the fade-out changed last,
    // so its y of 0.3 becomes 0.7 on the fade-in.
    EXPECT_TRUE(controller->getUnitFlags() & MCrossfadeEditUnitController::kFadeOutChangedLast);
    // Linking again mirrors the side changed last onto the other, one step.
    controller->getValue(Tag::kCurvesLinked)->editValue(1);
    ASSERT_EQ(right->getFadeInCurve()->countPoints(), 3);
    EXPECT_NEAR(right->getFadeInCurve()->getPoint(1)->y, 0.7, 1e-9);
    EXPECT_EQ(left->getFadeOutCurve()->countPoints(), 3);
    EXPECT_EQ(steps(), 2);
}

TEST_F(FadeCurveControllerTest, ACurveEqualToTheModelsWithinTheToleranceRecordsNothing)
{
    edit();
    unlink();
    struct Case
    {
        double dy;
        int expectedSteps;
    };
    // The model's y range is 0..1: 1e-10 of it is the tolerance.
    const Case cases[] = {{1e-12, 0}, {1e-11, 0}, {1e-6, 1}};
    for (const Case& c : cases)
    {
        history->clear();
        // Reloads the copy from the model, otherwise the offsets of the earlier cases would add
        // up. The curve pointer is fetched again after it for the same reason.
        refresh();
        MInterpolator* edited = out->getEditedCurve();
        MPoint moved = *edited->getPoint(0);
        // The fade-out's first point lies at 1, the top of the range, so it is moved downwards.
        moved.y -= c.dy;
        ASSERT_GE(edited->movePoint(0, moved), 0);
        edited->recalculate();
        EXPECT_EQ(steps(), c.expectedSteps) << c.dy;
    }
}

TEST_F(FadeCurveControllerTest, EqualPowerSwitchesBothCurvesAndBackToTheChosenKinds)
{
    edit();
    unlink();
    // A kind other than the default is chosen first, so that switching equal power off can be told
    // from simply falling back to linear. Clearing the history then keeps this choice out of the
    // later undo.
    press(out, MFadeCurveController::kDamped);
    history->clear();
    controller->getValue(Tag::kEqualPower)->editValue(1);
    for (MInterpolator* curve : {left->getFadeOutCurve(), right->getFadeInCurve()})
    {
        ASSERT_TRUE(curve->isTypeOf("MEqualPowerInterpolator"));
        EXPECT_EQ(curve->countPoints(), 3);
    }
    EXPECT_GT(left->getFadeOutCurve()->getPoint(0)->y, left->getFadeOutCurve()->getPoint(2)->y);
    EXPECT_LT(right->getFadeInCurve()->getPoint(0)->y, right->getFadeInCurve()->getPoint(2)->y);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Set Fade Curve");
    // Equal power links the panels without touching the user's own switch. That is why switching
    // it off below leaves them unlinked again.
    EXPECT_EQ(controller->getValue(Tag::kCurvesLinked)->getValue(), 0);
    EXPECT_EQ(out->getLinked(), in);

    controller->getValue(Tag::kEqualPower)->editValue(0);
    EXPECT_TRUE(out->getEditedCurve()->isTypeOf("MConstrainedSpline")) << "the fade-out's chosen kind";
    EXPECT_TRUE(left->getFadeOutCurve()->isTypeOf("MConstrainedSpline"));
    EXPECT_EQ(out->getLinked(), nullptr);
    // Undone (a second switch within the history's unite window joins the
    // first step), the fades are as before the switch.
    ASSERT_GE(steps(), 1);
    while (history->undo())
    {
    }
    EXPECT_TRUE(left->getFadeOutCurve()->isTypeOf("MConstrainedSpline"));
    EXPECT_TRUE(right->getFadeInCurve()->isTypeOf("MLinearInterpolator"));
}

TEST_F(FadeCurveControllerTest, WithoutAModelCurveNothingIsHandedOn)
{
    edit();
    auto* loose = new MFadeCurveController(nullptr, controller, false);
    // Without a curve the panel falls back to a step curve, so code that reads the edited copy
    // does not meet null.
    loose->installModelCurve(nullptr);
    ASSERT_NE(loose->getEditedCurve(), nullptr);
    EXPECT_TRUE(loose->getEditedCurve()->isTypeOf("MStepInterpolator"));
    for (int32 tag = 0; tag <= 2; ++tag)
        EXPECT_FALSE(loose->getValue(tag)->isEnabled()) << "a step curve has no kind: " << tag;
    // The kind values are disabled at this point, but an edit sent to them directly still takes
    // effect and gives the panel a proper kind.
    press(loose, MFadeCurveController::kLinear);
    EXPECT_TRUE(loose->getEditedCurve()->isTypeOf("MLinearInterpolator"));
    EXPECT_TRUE(loose->getValue(MFadeCurveController::kLinear)->isEnabled());
    press(loose, 3);
    EXPECT_TRUE(loose->getEditedCurve()->isTypeOf("MFramedSpline"));
    EXPECT_EQ(history->getUndoAction(), nullptr);
    loose->releaseRef();
}
