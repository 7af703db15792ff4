// The fade edit panel: the stock shapes, switching the curve's kind (what
// the editor, the clip view and the kind buttons then name), the preset
// buttons' press and release, the layout of the button rows for two
// button sizes, the stored curves of the preset column and the dialog's
// extras beside them.

#include "editors/audio/pfadeeditview.h"

#include "frame/tests/gui/skin/skintesting.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uradiogroup.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mspline.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Points = std::vector<std::pair<double, double>>;

// Copies the points in index order into plain pairs, so a shape can be kept and compared after the
// curve was changed or exchanged. Pairs compare exactly, without a tolerance.
Points pointsOf(const MInterpolator& curve)
{
    Points out;
    for (int32 i = 0; i < curve.countPoints(); ++i)
        out.emplace_back(curve.getPoint(i)->x, curve.getPoint(i)->y);
    return out;
}

// Counts the notices it gets, both as a dependent of a curve and as the target of the default
// button.
class FadeListener : public CmObject
{
public:
    // Sender and message are ignored, so a notice of whatever kind counts. The tests therefore
    // reset the count or compare it around a single action.
    void update(CmObject*, int32) override { ++notices; }
    int32 notices = 0;
};

// The skin's "bmPushButton" of a given width, in the wizard's description
// while the object lives.
class ButtonSkin
{
public:
    // Puts a skin with push and on/off pictures of the asked width in place of the wizard's
    // description. The panel takes its button size from it, so a ButtonSkin has to exist before
    // the panel is built.
    explicit ButtonSkin(int32 size)
    {
        // The push strip is two frames high and the on/off strip four. For a size of 24 the
        // pictures are 24 x 48 and 24 x 96.
        skin.picture("push.png", size, size * 2);
        skin.picture("onoff.png", size, size * 4);
        skin.description("<bitmap name=\"bmPushButton\" path=\"push.png\"/>\n"
                         "<bitmap name=\"bmOnOffButton\" path=\"onoff.png\"/>\n");
        loaded = skin.load();
        // Read before the new description is set, or the old one could no longer be found. The
        // reference taken on it keeps it alive until the destructor has put it back.
        previous = UIWizard::instance()->peekDescription();
        if (previous) previous->retain();
        UIWizard::instance()->setDescription(loaded);
    }
    // A copy would release the same two descriptions a second time and reset the wizard twice.
    ButtonSkin(const ButtonSkin&) = delete;
    ButtonSkin& operator=(const ButtonSkin&) = delete;
    // The wizard gets its earlier description back first, so it no longer names the loaded one
    // when that reference goes. Either pointer may be null.
    ~ButtonSkin()
    {
        UIWizard::instance()->setDescription(previous);
        if (previous) previous->release();
        if (loaded) loaded->release();
    }
    // Loading can fail and leave null, which the constructor passes on to the wizard all the same.
    // The tests assert this before they build a panel.
    bool isLoaded() const { return loaded != nullptr; }

private:
    // The destructor's body runs before the members are destroyed, so the folder still exists
    // while the description loaded from it is released.
    SkinTesting::SkinFolder skin{"fadeskin"};
    UIDescription* loaded = nullptr;
    UIDescription* previous = nullptr;
};

// Fills an empty curve with a rising shape and hands the same pointer back, so that it can wrap a
// new expression. The reference stays the caller's. The middle point (30, 60) lies off the
// diagonal, which tells this curve from the straight preset.
MInterpolator* fadeInCurve(MInterpolator* curve)
{
    curve->setRange(0.0, 100.0, 0.0, 100.0);
    curve->addPoint(MPoint(0.0, 0.0));
    curve->addPoint(MPoint(30.0, 60.0));
    curve->addPoint(MPoint(100.0, 100.0));
    curve->recalculate();
    return curve;
}

// Gives null for a missing view as well as for one that is not a UControl. The class is asked
// before the cast, because the panel hands its buttons out as plain views.
UValue* valueOf(UView* control)
{
    return control && control->isA("UControl") ? static_cast<UControl*>(control)->getValue() : nullptr;
}

} // namespace

// Applies presets one after another to a single curve, so each expected list also shows that the
// points of the shape before it are gone.
TEST(PFadeEditView, PresetsReplaceThePointsAndTheRanges)
{
    // A curve in another range with points of its own: both go.
    MLinearInterpolator curve;
    // Three of the four limits differ from the 0 to 100 of the presets, so the checks below fail
    // if a preset replaces the points alone. Only the lower x limit is 0 in both.
    curve.setRange(0.0, 1.0, -1.0, 1.0);
    curve.addPoint(MPoint(0.0, 0.0));
    curve.addPoint(MPoint(0.3, 0.9));
    curve.addPoint(MPoint(1.0, -1.0));

    // Index 3 is the straight line in both tables, rising here and falling in the fade-out case
    // below.
    ASSERT_TRUE(PFadeEditView::applyPreset(&curve, PFadeEditView::kFadeInPresets, 3));
    EXPECT_EQ(pointsOf(curve), (Points{{0, 0}, {50, 50}, {100, 100}}));
    EXPECT_EQ(curve.getXMin(), 0.0);
    EXPECT_EQ(curve.getXMax(), 100.0);
    EXPECT_EQ(curve.getYMin(), 0.0);
    EXPECT_EQ(curve.getYMax(), 100.0);

    // The expected points are exact table entries. Fade-in 2 is a quarter sine, 100 * sin(x * 0.9
    // degrees): x = 25 gives sin(22.5 degrees) = 0.38268, hence 38.268, and x = 50 gives 70.711.
    const struct
    {
        int32 kind, index;
        Points points;
    } cases[] = {
        {PFadeEditView::kFadeInPresets,
         2,
         {{0, 0}, {25, 38.268343236}, {50, 70.7106767811}, {75, 92.387953251}, {100, 100}}},
        {PFadeEditView::kFadeOutPresets, 3, {{0, 100}, {50, 50}, {100, 0}}},
        {PFadeEditView::kFadeOutPresets, 1, {{0, 100}, {12.5, 64}, {31.5, 32}, {63.5, 10}, {100, 0}}},
        {PFadeEditView::kFadeOutPresets, 7, {{0, 100}, {37, 93}, {64, 83}, {85, 61}, {94.5, 30}, {100, 0}}},
        {PFadeEditView::kFadeInPresets,
         0,
         {{0, 0}, {6.5, 35}, {16.5, 63}, {39.5, 86}, {69.5, 95}, {100, 100}}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(PFadeEditView::applyPreset(&curve, c.kind, c.index));
        EXPECT_EQ(pointsOf(curve), c.points) << c.kind << " " << c.index;
    }

    // The fade-out shapes are the mirrors of the fade-in ones (to the
    // precision of the table), but for the two with points of their own.
    for (int32 index : {0, 2, 3, 4, 5, 6})
    {
        // Fresh curves on each pass, so neither side can inherit points from the index before.
        MLinearInterpolator in, out;
        PFadeEditView::applyPreset(&in, PFadeEditView::kFadeInPresets, index);
        PFadeEditView::applyPreset(&out, PFadeEditView::kFadeOutPresets, index);
        const Points a = pointsOf(in), b = pointsOf(out);
        // Has to stop the test on a mismatch, as the loop below indexes both lists by the length
        // of the first.
        ASSERT_EQ(a.size(), b.size()) << index;
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ(a[i].first, b[i].first) << index << " " << i;
            // In and out add up to 100 at the same x. Fade-in 0 has (6.5, 35), so fade-out 0 must
            // have (6.5, 65).
            EXPECT_NEAR(a[i].second, 100.0 - b[i].second, 1e-5) << index << " " << i;
        }
    }

    // Another preset kind or an index past the last changes nothing.
    const Points before = pointsOf(curve);
    // The curve still holds fade-in preset 0 from the last case. Index 7 was accepted above, so 8
    // is the first one too high, and -1 is the first one too low.
    EXPECT_FALSE(PFadeEditView::applyPreset(&curve, 2, 0));
    EXPECT_FALSE(PFadeEditView::applyPreset(&curve, PFadeEditView::kFadeInPresets, 8));
    EXPECT_FALSE(PFadeEditView::applyPreset(&curve, PFadeEditView::kFadeInPresets, -1));
    EXPECT_EQ(pointsOf(curve), before);
}

// Each switch of the kind makes a new curve object, because the kind is the object's class. The
// test checks that points and ranges move over and that the panel, its editor and the clip view
// all end up with the new object.
TEST(PFadeEditView, TheKindButtonsExchangeTheCurveForEveryoneNamingIt)
{
    auto* curve = fadeInCurve(new MFramedSpline);
    // Limits other than 100 show that the new curve takes over the old one's range instead of
    // starting from the one the presets use. The points are read after this call, so whatever it
    // does to them is already part of the expectation.
    curve->setRange(0.0, 200.0, 0.0, 50.0);
    const Points points = pointsOf(*curve);
    auto* panel = new PFadeEditView(nullptr, curve, true, false);
    UValue* kind = panel->getCurveKindGroup()->getValue();
    EXPECT_EQ(kind->getValue(), PFadeEditView::kSpline);

    // The kind it has: the same object, no notice.
    FadeListener listener;
    // Registered for the unchanged kind only and taken off again before the real exchanges start.
    curve->addDependent(&listener);
    kind->editValue(PFadeEditView::kSpline);
    EXPECT_EQ(panel->getCurve(), curve);
    EXPECT_EQ(listener.notices, 0);
    curve->removeDependent(&listener);

    // The panel starts as a spline, so this order makes every step a real change. The last one
    // returns to the first kind and must still give an object other than the linear curve before
    // it.
    const struct
    {
        int32 kind;
        const char* className;
    } kinds[] = {{PFadeEditView::kDampedSpline, "MConstrainedSpline"},
                 {PFadeEditView::kLinear, "MLinearInterpolator"},
                 {PFadeEditView::kSpline, "MFramedSpline"}};
    for (const auto& c : kinds)
    {
        MInterpolator* before = panel->getCurve();
        kind->editValue(c.kind);
        // The curve has to be asked for again after each edit, since the pointer held from before
        // names the object that was exchanged.
        MInterpolator* now = panel->getCurve();
        ASSERT_NE(now, before) << c.className;
        EXPECT_STREQ(now->className(), c.className);
        EXPECT_EQ(pointsOf(*now), points) << c.className;
        EXPECT_EQ(now->getXMax(), 200.0);
        EXPECT_EQ(now->getYMax(), 50.0);
        // The editor and the clip view name the new curve too.
        EXPECT_EQ(panel->getCurveEditor()->getModel(), now);
        EXPECT_EQ(panel->getCurveEditor()->getClipView()->getCurve(), now);
    }
    // The original curve stays as it was for whoever holds it.
    EXPECT_EQ(pointsOf(*curve), points);

    // A curve put in place elsewhere (a stored preset, a restore) moves the
    // kind buttons along.
    auto* other = fadeInCurve(new MConstrainedSpline);
    // A preset pointer of the test's own, naming the same curve as the panel. Replacing the object
    // through it reaches the panel without a call to the panel, and the kind value has to follow
    // from damped, the class of the new curve.
    FPresetPtr<MInterpolator> elsewhere(panel->getCurve(), nullptr);
    elsewhere.replaceObject(other, nullptr);
    EXPECT_EQ(panel->getCurve(), other);
    EXPECT_EQ(kind->getValue(), PFadeEditView::kDampedSpline);
    // No curve at all counts as linear, so the kind buttons have a defined state without one.
    EXPECT_EQ(PFadeEditView::kindOf(nullptr), PFadeEditView::kLinear);

    // The panel goes first. After it the test gives back its own reference to each of the two
    // curves it made itself.
    panel->releaseRef();
    other->releaseRef();
    curve->releaseRef();
}

// A press is the value 1 and a release the value 0. Both are edited by hand here, and the curve is
// compared after the first release and after the press.
TEST(PFadeEditView, PresetButtonsActOnThePressOnly)
{
    for (bool fadeIn : {true, false})
    {
        auto* curve = fadeInCurve(new MLinearInterpolator);
        auto* panel = new PFadeEditView(nullptr, curve, fadeIn, false);
        const Points before = pointsOf(*curve);
        // The tag is 1000 plus the index, 1003 for button 3. The same button picks from the
        // fade-in or the fade-out table depending only on how the panel was made.
        UValue* button = valueOf(panel->getPresetButton(3));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getTag(), 1003);

        button->editValue(0);
        EXPECT_EQ(pointsOf(*curve), before) << "a release does nothing";
        button->editValue(1);
        // Read through the test's own pointer: a stock shape changes the points of the curve in
        // place, unlike the kind buttons, which exchange the object.
        EXPECT_EQ(pointsOf(*curve),
                  fadeIn ? (Points{{0, 0}, {50, 50}, {100, 100}}) : (Points{{0, 100}, {50, 50}, {100, 0}}));
        button->editValue(0);
        panel->releaseRef();
        curve->releaseRef();
    }
}

// Places eight buttons over a width of 300 so that the first starts at its left edge and the last
// ends at its right edge. The gap is (300 - 8 * b) / 7, which is 20 for b = 20 and about 15.43 for
// b = 24.
TEST(PFadeEditView, ButtonRowsSpreadOverTheCurveColumn)
{
    UScheme* scheme =
        UScheme::getApplicationScheme() ? UScheme::getApplicationScheme() : UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    const int32 m = scheme->getMetric(0);
    // The height of the curve area. The editor's frame is 34 higher than this.
    const int32 h = scheme->getMetric(3) + 2 * scheme->getMetric(1) + m;

    // For b = 24 the step is 39.43, so button 3 stands at 118.29 and is cut to 118. A step rounded
    // down to 39 beforehand would put it at 117, and the last button would miss the right edge.
    const struct
    {
        int32 size;
        std::vector<int32> lefts;
    } cases[] = {
        {20, {0, 40, 80, 120, 160, 200, 240, 280}},
        // 24 + 108/7 apart: a running float, truncated per button.
        {24, {0, 39, 78, 118, 157, 197, 236, 276}},
    };
    for (const auto& c : cases)
    {
        // Made anew for each size and before the panels, which are laid out from its bitmap while
        // they are constructed.
        ButtonSkin skin(c.size);
        ASSERT_TRUE(skin.isLoaded());
        for (bool withPresets : {false, true})
        {
            auto* curve = fadeInCurve(new MLinearInterpolator);
            auto* panel = new PFadeEditView(nullptr, curve, false, withPresets);
            const int32 b = c.size;
            // The preset column adds 110 to the width and nothing to the height. All other frames
            // have to be the same with and without it.
            EXPECT_EQ(panel->getFrameRect().getWidth(), (withPresets ? 110 : 0) + 300 + 2 * m);
            EXPECT_EQ(panel->getFrameRect().getHeight(), h + 2 * m + 68 + b);
            const URect editor = panel->getCurveEditor()->getFrameRect();
            // The editor begins 10 below the row of kind buttons.
            EXPECT_EQ(editor, URect(m, m + b + 10, m + 300, m + b + 10 + h + 34));
            // Three kind buttons side by side without gaps, hence 3 * b wide.
            EXPECT_EQ(panel->getCurveKindGroup()->getFrameRect(), URect(m, m, m + 3 * b, m + b));
            for (int32 i = 0; i < PFadeEditView::kPresetCount; ++i)
            {
                const URect button = panel->getPresetButton(i)->getFrameRect();
                // Three below the editor, whose bottom is at top + h + 34.
                const int32 top = editor.top + h + 37;
                EXPECT_EQ(button, URect(m + c.lefts[i], top, m + c.lefts[i] + b, top + b)) << b << " " << i;
            }
            // Both sizes reach the edge exactly: 280 + 20 and 276 + 24.
            EXPECT_EQ(panel->getPresetButton(7)->getFrameRect().right, m + 300);
            panel->releaseRef();
            curve->releaseRef();
        }
    }
}

// The program's own skin carries every face the panel and the dialog ask
// for, the button faces as film strips of the sizes the switches expect.
TEST(PFadeEditView, TheProgramSkinHasTheFadeEditorsBitmaps)
{
    SkinTesting::SkinFolder any{"programskin"};
    // The test reads this description directly and leaves the wizard's own alone, unlike
    // ButtonSkin.
    UIDescription* program = any.load(QuivraTesting::besideProgram("Resources"));
    ASSERT_NE(program, nullptr);
    std::vector<std::string> names = {"bmCurveTypeSpline", "bmCurveTypeDamped", "bmCurveTypeLinear",
                                      "bmRestoreFade"};
    // The bitmap names count from 1, while the preset indexes in the other tests count from 0.
    for (int32 i = 1; i <= 8; ++i)
    {
        names.push_back("bmFadeInPreset" + std::to_string(i));
        names.push_back("bmFadeOutPreset" + std::to_string(i));
    }
    for (const std::string& name : names)
    {
        UBitmap* bitmap = program->getBitmap(name.c_str(), true);
        ASSERT_NE(bitmap, nullptr) << name;
        // Only the width has an upper limit here. 20 is the width of the button faces checked
        // below.
        EXPECT_LE(bitmap->getWidth(), 20) << name << " fits a button";
    }
    // Push: up and pressed; on/off: both of its two states.
    const struct
    {
        const char* name;
        int32 frames;
    } faces[] = {{"bmPushButton", 2}, {"bmOnOffButton", 4}};
    for (const auto& face : faces)
    {
        UBitmap* bitmap = program->getBitmap(face.name, true);
        ASSERT_NE(bitmap, nullptr) << face.name;
        // The face width is exact, because the strip's height is counted in frames of it: 20 x 40
        // for the push button and 20 x 80 for the on/off button.
        EXPECT_EQ(bitmap->getWidth(), 20) << face.name;
        EXPECT_EQ(bitmap->getHeight(), 20 * face.frames) << face.name;
    }
    program->release();
}

namespace
{

// Answers the question for a preset's name at once, so that storing a preset runs without a
// dialog. It lives on the stack of a test, which is why addRef and release count nothing.
class FixedName : public Veltraxon::IPresetNameCallback
{
public:
    // Keeps the pointer and not the text, so the string must outlive the object. The tests pass a
    // literal.
    explicit FixedName(const char16* name) : name(name) {}
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getPresetName(CmObject*, Veltraxon::String& out) override
    {
        out.assign(name);
        // True means a name was given, so the storing goes on. No case here refuses.
        return true;
    }
    const char16* name;
};

// Walks from the panel over the preset view and its menu to the list value. It gives null as soon
// as a step is missing, for instance in a panel made without the preset column.
UPresetListValue* presetValueOf(PFadeEditView* panel)
{
    UPresetView* view = panel->getPresetView();
    UValue* value = view && view->getOptionMenu() ? view->getOptionMenu()->getValue() : nullptr;
    return value && value->isA("UPresetListValue") ? static_cast<UPresetListValue*>(value) : nullptr;
}

} // namespace

// Stores the curve, changes its shape and its kind, then picks the stored entry. Shape and class
// must both return, and everyone naming the curve must follow. Each fade direction has a list of
// its own name.
TEST(PFadeEditView, StoredCurvesOfTheKindComeBackForEveryoneNamingTheCurve)
{
    const struct
    {
        bool fadeIn;
        const char* list;
    } kinds[] = {{true, "FadeInPreset"}, {false, "FadeOutPreset"}};
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.list);
        // The pool is shared by the whole process. Entries left from elsewhere would upset the
        // count of 1 and the index 0 used below, so the list is dropped before the panel is made
        // and once more at the end.
        FPresetPool::instance().removeList(k.list);
        auto* curve = fadeInCurve(new MFramedSpline);
        const Points stored = pointsOf(*curve);
        auto* panel = new PFadeEditView(nullptr, curve, k.fadeIn, true);
        UPresetListValue* presets = presetValueOf(panel);
        ASSERT_NE(presets, nullptr);
        EXPECT_STREQ(presets->getList()->getName().text8(), k.list);
        FixedName name(u"Soft");
        presets->setNameCallback(&name);
        ASSERT_TRUE(presets->storePreset(nullptr));
        ASSERT_EQ(presets->getList()->count(), 1);
        // The stored one is a copy: editing on leaves it alone.
        PFadeEditView::applyPreset(panel->getCurve(), panel->getPresetKind(), 6);
        // Two changes are needed: the stock shape alters only the points, and this alters the
        // class, so that the return of both can be seen.
        panel->getCurveKindGroup()->getValue()->editValue(PFadeEditView::kLinear);
        // Makes sure that the working curve really moved away. Otherwise the comparison after the
        // recall would hold even if nothing had been recalled.
        ASSERT_NE(pointsOf(*panel->getCurve()), stored);

        // Index 0 is the one entry stored above. The recall exchanges the curve object, so the
        // current one is fetched again on the next line.
        presets->setValue(0);
        MInterpolator* now = panel->getCurve();
        EXPECT_EQ(pointsOf(*now), stored);
        EXPECT_STREQ(now->className(), "MFramedSpline");
        EXPECT_EQ(panel->getCurveKindGroup()->getValue()->getValue(), PFadeEditView::kSpline);
        EXPECT_EQ(panel->getCurveEditor()->getModel(), now);
        EXPECT_EQ(panel->getCurveEditor()->getClipView()->getCurve(), now);
        // The callback is a local object, so the list value must let go of it before the end of
        // this pass.
        presets->setNameCallback(nullptr);
        panel->releaseRef();
        curve->releaseRef();
        FPresetPool::instance().removeList(k.list);
    }
}

// The default button, the length field and the check box go into the column of the preset view.
// They are placed from its frame, the button below it and the other two above.
TEST(PFadeEditView, TheDialogExtrasStandInThePresetColumn)
{
    UScheme* scheme =
        UScheme::getApplicationScheme() ? UScheme::getApplicationScheme() : UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    const int32 m = scheme->getMetric(0);
    const int32 h = scheme->getMetric(3) + 2 * scheme->getMetric(1) + m;
    ButtonSkin skin(20);
    ASSERT_TRUE(skin.isLoaded());
    // Both values are made by the test and shared by the panels of the two passes. They are
    // released only after the last panel is gone.
    auto* lengthValue = new TTimeValue;
    auto* applyValue = new UValue;
    TTimeValue& length = *lengthValue;
    UValue& apply = *applyValue;
    FadeListener target;

    // Without the preset view there is no column: nothing is added.
    {
        auto* curve = fadeInCurve(new MLinearInterpolator);
        auto* panel = new PFadeEditView(nullptr, curve, true, false);
        // Counted before the two calls, so the check does not depend on how many children a plain
        // panel has.
        const int32 children = panel->countSubViews();
        panel->addDefaultButton(&target, 1003);
        panel->addLengthField(&length, &apply);
        EXPECT_EQ(panel->countSubViews(), children);
        EXPECT_EQ(panel->getPresetView(), nullptr);
        EXPECT_EQ(panel->getDefaultButton(), nullptr);
        EXPECT_EQ(panel->getLengthControl(), nullptr);
        panel->releaseRef();
        curve->releaseRef();
    }

    for (bool withBox : {false, true})
    {
        SCOPED_TRACE(withBox ? "with the check box" : "the field alone");
        auto* curve = fadeInCurve(new MLinearInterpolator);
        auto* panel = new PFadeEditView(nullptr, curve, true, true);
        const URect editor = panel->getCurveEditor()->getFrameRect();
        const URect column = panel->getPresetView()->getFrameRect();
        // Ten to the right of the 300 wide editor. The panel's inner edge is at m + 410, so the
        // column is at most 100 wide.
        EXPECT_EQ(column.left, m + 310);
        EXPECT_EQ(column.top, editor.top);
        EXPECT_EQ(column.getHeight(), h + 34);
        EXPECT_LE(column.right, panel->getFrameRect().getWidth() - m);

        panel->addDefaultButton(&target, 1003);
        const URect asDefault = panel->getDefaultButton()->getFrameRect();
        // Measured from the editor's bottom, which is also the column's: both share the top and
        // the height h + 34.
        EXPECT_EQ(asDefault, URect(column.left, editor.bottom + m, column.right,
                                   editor.bottom + m + scheme->getMetric(1)));
        UValue* pressed = valueOf(panel->getDefaultButton());
        ASSERT_NE(pressed, nullptr);
        EXPECT_EQ(pressed->getTag(), 1003);
        // One target serves both passes, so notices from the first one have to be cleared.
        target.notices = 0;
        pressed->editValue(1);
        // Only that the press arrives matters here, not how many notices it sends.
        EXPECT_GT(target.notices, 0);

        panel->addLengthField(&length, withBox ? &apply : nullptr);
        const URect field = panel->getLengthControl()->getFrameRect();
        EXPECT_EQ(field.left, column.left);
        EXPECT_EQ(field.right, column.right);
        EXPECT_EQ(field.getHeight(), scheme->getMetric(3));
        // The control must work on the very value handed in, since the dialog reads the length
        // from there and not from the panel.
        EXPECT_EQ(valueOf(panel->getLengthControl()), &length);
        if (withBox)
        {
            const URect box = panel->getApplyLengthBox()->getFrameRect();
            // The order from the top is field, check box, preset view, without a gap between the
            // first two.
            EXPECT_EQ(box.top, field.bottom);
            EXPECT_EQ(box.getHeight(), scheme->getMetric(9) - 2);
            // The pair stays clear of the preset view.
            EXPECT_LE(box.bottom, column.top);
            EXPECT_EQ(valueOf(panel->getApplyLengthBox()), &apply);
        }
        else
        {
            // Without the check box the field moves to the panel's upper margin.
            EXPECT_EQ(field.top, m);
            EXPECT_EQ(panel->getApplyLengthBox(), nullptr);
        }
        panel->releaseRef();
        curve->releaseRef();
    }
    applyValue->releaseRef();
    lengthValue->releaseRef();
}
