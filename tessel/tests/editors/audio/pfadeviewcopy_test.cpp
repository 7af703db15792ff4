// Copies of the fade editor views and of their curve editors: a copy names
// the shared curve (or curve pair) through a registered pointer of its own,
// keeps the view's own settings but none of the original's controls, and
// gives back exactly the references it took, whichever view goes first.

#include "editors/audio/pcrossfadeeditview.h"
#include "editors/audio/pfadeeditview.h"

#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "gui/presets/fpresetpointer.h"
#include "model/curves/minterpolator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// A straight line from (0, from) to (100, to), with one reference that belongs to the caller. The
// counts in the tests start from that 1.
MInterpolator* linearCurve(double from, double to)
{
    auto* curve = new MLinearInterpolator;
    curve->setRange(0.0, 100.0, 0.0, 100.0);
    curve->addPoint(MPoint(0, from));
    curve->addPoint(MPoint(100, to));
    curve->recalculate();
    return curve;
}

// A falling and a rising curve as one pair. Neither curve is held here, so the link is the only
// object the tests count and release.
PCurveLink* newLink()
{
    return new PCurveLink(linearCurve(100, 0), linearCurve(0, 100));
}

// Lets the same test body run over views with no common way to reach their preset. The functions
// of one row belong together: each casts to the types that the row's own newPreset and open have
// made.
struct ViewCase
{
    const char* className;
    // A new preset object of the kind the view holds (one reference, the caller's).
    std::function<CmObject*()> newPreset;
    // A view showing the preset, with settings off their defaults.
    std::function<UView*(CmObject*)> open;
    // The preset the view names.
    std::function<CmObject*(UView*)> presetOf;
    // The view's own settings that a copy keeps.
    std::function<std::vector<int32>(UView*)> settingsOf;
};

// The order is of no meaning, as long as the original and its copy are both read through this
// function.
std::vector<int32> curveEditorSettings(const MCurveEditor* view)
{
    return {view->getCurveFlags(), view->getEndPointMode(), view->getMinimumPoints(),
            view->getBackgroundColor(), view->getFrameStyle()};
}

// One row for each view class. The settings that have a setter are moved after construction,
// because a copy that merely ran the constructor again would otherwise pass.
std::vector<ViewCase> viewCases()
{
    return {
        {"PFadeEditView", [] { return static_cast<CmObject*>(linearCurve(0, 100)); },
         [](CmObject* preset) -> UView*
         { return new PFadeEditView(nullptr, static_cast<MInterpolator*>(preset), true, false); },
         [](UView* view) -> CmObject* { return static_cast<PFadeEditView*>(view)->getCurve(); },
         [](UView* view) { return std::vector<int32>{static_cast<PFadeEditView*>(view)->getPresetKind()}; }},
        {"PCrossFadeEditView", [] { return static_cast<CmObject*>(newLink()); },
         [](CmObject* preset) -> UView* { return new PCrossFadeEditView(static_cast<PCurveLink*>(preset)); },
         [](UView* view) -> CmObject* { return static_cast<PCrossFadeEditView*>(view)->getLink(); },
         [](UView* view)
         { return std::vector<int32>{static_cast<PCrossFadeEditView*>(view)->getLastEdited()}; }},
        {"MCurveEditor", [] { return static_cast<CmObject*>(linearCurve(0, 100)); },
         [](CmObject* preset) -> UView*
         {
             // Here the flags and the frame style come in through the constructor, while the end
             // point mode and the minimum are set afterwards. All of them are read back by
             // curveEditorSettings.
             auto* view =
                 new MCurveEditor(Veltraxon::Rect(0, 0, 120, 60), static_cast<MInterpolator*>(preset), 5, 1);
             view->setEndPointMode(MCurveEditor::kEndPointsMoveY);
             view->setMinimumPoints(3);
             return view;
         },
         [](UView* view) -> CmObject* { return static_cast<MCurveEditor*>(view)->getModel(); },
         [](UView* view) { return curveEditorSettings(static_cast<MCurveEditor*>(view)); }},
        {"PFadeCurveEditor", [] { return static_cast<CmObject*>(linearCurve(0, 100)); },
         [](CmObject* preset) -> UView*
         {
             // Read through the same settings function as its base class MCurveEditor, so a
             // derived copy must carry the inherited settings as well.
             auto* view = new PFadeCurveEditor(Veltraxon::Rect(0, 0, 120, 60), nullptr,
                                               static_cast<MInterpolator*>(preset), 4);
             view->setMinimumPoints(3);
             return view;
         },
         [](UView* view) -> CmObject* { return static_cast<PFadeCurveEditor*>(view)->getModel(); },
         [](UView* view) { return curveEditorSettings(static_cast<MCurveEditor*>(view)); }},
        {"PClipInterpolatorView", [] { return static_cast<CmObject*>(linearCurve(0, 100)); },
         [](CmObject* preset) -> UView*
         {
             // The frame does not start at 0, so a copy that kept only the size would fail the
             // frame comparison.
             auto* view = new PClipInterpolatorView(Veltraxon::Rect(1, 0, 119, 59), nullptr, nullptr,
                                                    static_cast<MInterpolator*>(preset));
             view->setShowDry(true);
             return view;
         },
         [](UView* view) -> CmObject* { return static_cast<PClipInterpolatorView*>(view)->getCurve(); },
         [](UView* view)
         { return std::vector<int32>{static_cast<PClipInterpolatorView*>(view)->getShowDry()}; }},
        {"PFadeMixView", [] { return static_cast<CmObject*>(newLink()); },
         [](CmObject* preset) -> UView*
         {
             auto* view = new PFadeMixView(Veltraxon::Rect(3, 4, 203, 84), static_cast<PCurveLink*>(preset));
             view->setSumMode(PFadeMixView::kPowerSum);
             return view;
         },
         [](UView* view) -> CmObject* { return static_cast<PFadeMixView*>(view)->getLink(); },
         [](UView* view) { return std::vector<int32>{static_cast<PFadeMixView*>(view)->getSumMode()}; }},
    };
}

// Turns a rectangle into a list that the test library can compare and print.
std::vector<int32> frameOf(const UView* view)
{
    const Veltraxon::Rect& frame = view->getFrameRect();
    return {frame.left, frame.top, frame.right, frame.bottom};
}

// Delivering one notice can defer another, which the next round picks up. A fixed eight rounds end
// even if the views keep posting. The tests call this before they read reference counts, so that
// deferred work is done by then.
void flush()
{
    for (int32 i = 0; i < 8; ++i)
        FDependencies::instance()->flushDeferred();
}

// Runs the registered initialisers before each test and empties the queue of deferred notices
// after it, so that nothing pending reaches the next test.
class FadeViewCopyTest : public testing::Test
{
protected:
    void SetUp() override { FInitializer::runAll(); }
    void TearDown() override { flush(); }
};

TEST_F(FadeViewCopyTest, ACopyNamesThePresetThroughItsOwnPointerWithTheViewsSettingsAndNoControls)
{
    for (const ViewCase& c : viewCases())
    {
        SCOPED_TRACE(c.className);
        CmObject* preset = c.newPreset();
        UView* original = c.open(preset);
        // Taken after the view is open instead of assuming a number, since a view with child views
        // may have several pointers to the preset. Only the copy's share is measured from here.
        const int32 refsBefore = preset->getRefCount();
        const int32 pointersBefore = FPresetPointerList::instance().countNaming(preset);

        auto* copy = static_cast<UView*>(original->clone());
        ASSERT_NE(copy, nullptr);
        // A class without a clone of its own would come back as its base, for example an
        // MCurveEditor in place of a PFadeCurveEditor.
        EXPECT_STREQ(copy->className(), c.className);
        EXPECT_EQ(c.presetOf(copy), preset);
        EXPECT_EQ(c.settingsOf(copy), c.settingsOf(original));
        EXPECT_EQ(frameOf(copy), frameOf(original));
        // Without child views the copy has just its own pointer to the preset, which is why both
        // counts below rise by exactly one.
        EXPECT_EQ(copy->countSubViews(), 0);
        EXPECT_EQ(preset->getRefCount(), refsBefore + 1);
        EXPECT_EQ(FPresetPointerList::instance().countNaming(preset), pointersBefore + 1);

        // The copy goes first here and must leave the original's references alone. The next test
        // takes the other order.
        copy->releaseRef();
        flush();
        EXPECT_EQ(preset->getRefCount(), refsBefore);
        EXPECT_EQ(FPresetPointerList::instance().countNaming(preset), pointersBefore);

        original->releaseRef();
        flush();
        // What remains is the reference from newPreset, given back last.
        EXPECT_EQ(preset->getRefCount(), 1);
        EXPECT_EQ(FPresetPointerList::instance().countNaming(preset), 0);
        preset->releaseRef();
    }
}

// The copy outliving its original still follows an exchange of the preset,
// and both views together give back every reference they took.
TEST_F(FadeViewCopyTest, ACopyThatOutlivesItsOriginalFollowsAnExchangedPresetAndReleasesIt)
{
    for (const ViewCase& c : viewCases())
    {
        SCOPED_TRACE(c.className);
        CmObject* preset = c.newPreset();
        UView* original = c.open(preset);
        auto* copy = static_cast<UView*>(original->clone());
        // From here on the copy is the only view. Anything it had borrowed from the original would
        // be gone.
        original->releaseRef();
        flush();
        EXPECT_EQ(c.presetOf(copy), preset);
        // One reference is the test's and one is the copy's.
        EXPECT_EQ(preset->getRefCount(), 2);

        CmObject* replacement = c.newPreset();
        // Moves every registered pointer naming the preset to the replacement. The preset falls
        // from 2 to 1 and the replacement rises from 1 to 2, so the copy's pointer must have been
        // registered under the copy itself.
        FPresetPointerList::instance().replaceObject(preset, replacement, nullptr);
        flush();
        EXPECT_EQ(c.presetOf(copy), replacement);
        EXPECT_EQ(preset->getRefCount(), 1);
        EXPECT_EQ(replacement->getRefCount(), 2);

        copy->releaseRef();
        flush();
        EXPECT_EQ(replacement->getRefCount(), 1);
        EXPECT_EQ(FPresetPointerList::instance().countNaming(replacement), 0);
        // The test made both objects and releases both, whichever of them the copy named last.
        preset->releaseRef();
        replacement->releaseRef();
    }
}

// The pixel copy a curve view draws is its own, scaled to the copy's area:
// an edit of the original's does not show in the copy.
TEST_F(FadeViewCopyTest, ACurveEditorsCopyDrawsAPixelCurveOfItsOwn)
{
    MInterpolator* model = linearCurve(0, 100);
    auto* original = new PFadeCurveEditor(Veltraxon::Rect(0, 0, 120, 60), nullptr, model, 4);
    auto* copy = static_cast<PFadeCurveEditor*>(original->clone());
    ASSERT_NE(copy->getCurve(), nullptr);
    EXPECT_NE(copy->getCurve(), original->getCurve());
    EXPECT_EQ(copy->getClipView(), nullptr);
    // Must stop the test on a mismatch, since the loop reads both curves by the same index.
    ASSERT_EQ(copy->getCurve()->countPoints(), original->getCurve()->countPoints());
    for (int32 i = 0; i < copy->getCurve()->countPoints(); ++i)
    {
        // Both frames are 120 x 60, so scaling gives the same pixel positions. The comparison
        // allows for the last digits of the arithmetic.
        EXPECT_DOUBLE_EQ(copy->getCurve()->getPoint(i)->x, original->getCurve()->getPoint(i)->x) << i;
        EXPECT_DOUBLE_EQ(copy->getCurve()->getPoint(i)->y, original->getCurve()->getPoint(i)->y) << i;
    }
    original->releaseRef();
    flush();
    // Reading the model after the original is gone shows that the copy holds it by itself.
    EXPECT_EQ(copy->getModel(), model);
    copy->releaseRef();
    flush();
    EXPECT_EQ(model->getRefCount(), 1);
    model->releaseRef();
}

} // namespace
