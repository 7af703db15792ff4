// The snap value's entries and remembered choices, and the display-format
// menu of a ruler.
#include "editors/timescale/ptimescalevalues.h"

#include "base/settings/fdefaultpool.h"
#include "editors/timescale/ptimescale.h"
#include "gui/menus/umenu.h"
#include "tessel/tests/editors/timeedit/timeedittesting.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tsingletempotrack.h"

#include <string>
#include <vector>

using namespace TimeEditTesting;

namespace
{

// Passes ticks through unchanged, because the test only needs a quantizer to be present; its
// result is not checked.
class SnapValueQuantizer : public ITimeScaleQuantizer
{
public:
    double quantize(double ticks, Veltraxon::ISignatureTrack*, int32) override { return ticks; }
};

// Copies the entry so that comparisons with literals look at the characters and not at pointers. A
// null entry becomes an empty string, so it shows up as a failed comparison.
std::u16string snapValueEntry(PTimeScaleSnapValue& value, int32 index)
{
    const char16* text = value.getString(index);
    return text ? std::u16string(text) : std::u16string();
}

class FormatMenuTest : public EditorTest
{
protected:
    void TearDown() override
    {
        // The runner is set through a static call and the tests' lambdas capture locals by
        // reference. Clearing it here keeps a later menu from calling into a finished test.
        UMenu::setPopupRunner(nullptr);
        EditorTest::TearDown();
    }
};

} // namespace

TEST(TimeScaleSnapValue, EachFamilyKeepsItsOwnChoice)
{
    PTimeScaleSnapValue fresh;
    EXPECT_EQ(fresh.getRemembered(PTimeScaleSnapValue::kSeconds), 3);
    EXPECT_EQ(fresh.getRemembered(PTimeScaleSnapValue::kFrames), 3);
    EXPECT_EQ(fresh.getRemembered(PTimeScaleSnapValue::kFilm), 3);
    EXPECT_EQ(fresh.getRemembered(PTimeScaleSnapValue::kBarsBeats), 0);
    EXPECT_EQ(fresh.getRemembered(PTimeScaleSnapValue::kSamples), 3);

    PTimeScale scale;
    PTimeScaleSnapValue* value = scale.getSnapValue();
    EXPECT_EQ(value->count(), 4);
    EXPECT_EQ(snapValueEntry(*value, 3), u"1000 ms");
    // Seconds is left at 1 while frames still holds its initial 3. Setting frames to 4 then leaves
    // seconds at 1, and a second frame rate, 30, shows the same 4, so the choice belongs to the
    // family and not to the single format.
    value->setValue(1);
    scale.setDisplayFormat(TTimeDomain::kFrames25);
    EXPECT_EQ(value->count(), 6);
    EXPECT_EQ(value->getValue(), 3);
    value->setValue(4);
    scale.setDisplayFormat(TTimeDomain::kSeconds);
    EXPECT_EQ(value->getValue(), 1);
    scale.setDisplayFormat(TTimeDomain::kFrames30);
    EXPECT_EQ(value->getValue(), 4);
}

TEST(TimeScaleSnapValue, AQuantizerLowersTheMusicalChoice)
{
    // The test holds its own reference to both tracks. The inner block destroys the scale first,
    // and the references are dropped after it.
    auto* tempo = new TSingleTempoTrack(120.0f);
    auto* signature = new TDefaultSignatureTrack;
    {
        PTimeScale scale;
        scale.setTracks(tempo, signature);
        scale.setDisplayFormat(TTimeDomain::kMusical);
        PTimeScaleSnapValue* value = scale.getSnapValue();
        ASSERT_EQ(value->count(), 6);
        // Index 5 is the last of six entries. The quantizer cuts the list to three, where 5 would
        // be out of range, so the choice drops to 2, the new last entry.
        value->setValue(5);
        EXPECT_EQ(snapValueEntry(*value, 5), u"64th");
        SnapValueQuantizer quantizer;
        scale.setQuantizer(&quantizer);
        EXPECT_EQ(value->count(), 3);
        EXPECT_EQ(value->getValue(), 2);
        EXPECT_EQ(snapValueEntry(*value, 2), u"Use Quantize");
        // The quantizer was declared after the scale and is destroyed before it, so the scale must
        // let go of the pointer first.
        scale.setQuantizer(nullptr);
    }
    tempo->releaseRef();
    signature->releaseRef();
}

TEST(TimeScaleSnapValue, TheSamplesListEndsWithTheRate)
{
    PTimeScale scale;
    scale.setSampleRate(48000.0);
    scale.setDisplayFormat(TTimeDomain::kSamples);
    PTimeScaleSnapValue* value = scale.getSnapValue();
    ASSERT_EQ(value->count(), 4);
    EXPECT_EQ(snapValueEntry(*value, 3), u"48000.0 samples");
}

TEST(TimeScaleSnapValue, StoringWritesTheLiveIndexOfTheLoadedFamily)
{
    PTimeScale scale;
    PTimeScaleSnapValue* value = scale.getSnapValue();
    // Seconds is stored from its remembered 1, as another family is loaded by then. Frames has not
    // been left since it was set to 5, so its number has to come from the live value. PPQ and film
    // were not touched and keep their initial 0 and 3.
    value->setValue(1);
    scale.setDisplayFormat(TTimeDomain::kFrames24);
    value->setValue(5);
    FDefaults defaults("TimeScaleSnapValueTest");
    scale.storeSnapSettings(defaults);
    EXPECT_EQ(defaults.getInt("Scale Mode Frames"), 5);
    EXPECT_EQ(defaults.getInt("Scale Mode Seconds"), 1);
    EXPECT_EQ(defaults.getInt("Scale Mode PPQ"), 0);
    EXPECT_EQ(defaults.getInt("Scale Mode Film"), 3);

    defaults.setInt("Scale Mode Frames", 2);
    // Restoring also moves the live value of the loaded family, here from 5 to 2, without a change
    // of format.
    scale.restoreSnapSettings(defaults);
    EXPECT_EQ(value->getValue(), 2);
    FDefaults empty("TimeScaleSnapValueDefaults");
    PTimeScaleSnapValue::registerDefaults(empty);
    EXPECT_EQ(empty.getInt("Scale Mode Seconds"), 3);
    EXPECT_EQ(empty.getInt("Scale Mode PPQ"), 0);
}

TEST_F(FormatMenuTest, LinearModesOnlyWithTheScalesFlag)
{
    open();
    std::vector<std::u16string> titles;
    UMenu::setPopupRunner(
        [&](UMenu& menu, const UPoint&)
        {
            // Emptied on each showing, so that the second count does not include the first menu's
            // titles.
            titles.clear();
            for (int32 i = 0; i < menu.getLeafCount(); ++i)
                if (UCommandMenuItem* item = menu.getLeafItem(i)) titles.push_back(item->getTitle().text16());
            return -1;
        });
    scale()->setFlag(PTimeScale::kOffersLinearModes, false);
    showFormatMenu(*controller->getRuler(), Veltraxon::Point(10, 10));
    // Stops the test on a wrong count, since titles[3] is read below.
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[0], u"Bars+Beats");
    EXPECT_EQ(titles[3], u"Samples");
    scale()->setFlag(PTimeScale::kOffersLinearModes, true);
    showFormatMenu(*controller->getRuler(), Veltraxon::Point(10, 10));
    ASSERT_GE(titles.size(), 6u);
    EXPECT_EQ(titles.back(), u"Bars+Beats Linear");
}

TEST_F(FormatMenuTest, AModifierSetsTheTransportsFormat)
{
    open();
    UValue* format = device->findValueByTag(TransportDevice::kTimeFormat);
    ASSERT_NE(format, nullptr);
    format->setValueAndUpdate(1);
    // Row 3 is the samples entry, as in the menu listed above. With modifiers 0 the scale changes
    // and the transport's value stays at 1; with modifiers 1 the row number 2 is written to that
    // value.
    applyFormatMenuChoice(*scale(), 3, 0);
    EXPECT_EQ(scale()->getDomain().getType(), TTimeDomain::kSamples);
    EXPECT_EQ(format->getValue(), 1);
    applyFormatMenuChoice(*scale(), 2, 1);
    EXPECT_EQ(format->getValue(), 2);
    // The owned scale follows the transport's format.
    step();
    // Accepts any timecode type and does not tie the test to one frame rate.
    EXPECT_EQ(TTimeDomain::framesPerSecond(scale()->getDomain().getType()) > 1.0, true);
    // A fixed format does not follow.
    scale()->setFixedFormat();
    // Value 1 would bring seconds to a scale that still followed, so a type other than seconds
    // shows that it held its format.
    format->setValueAndUpdate(1);
    step();
    EXPECT_NE(scale()->getDomain().getType(), TTimeDomain::kSeconds);
}

TEST_F(FormatMenuTest, TheCornerButtonOpensTheMenuLeftOfItself)
{
    open();
    PTimeScaleMenu* menu = nullptr;
    UView* container = controller->getRuler()->getParent()->getParent()->getParent();
    // The button is looked up by class name among the direct children of the view three levels
    // above the ruler.
    for (UView* child : container->subViews())
        if (child->isA("PTimeScaleMenu")) menu = static_cast<PTimeScaleMenu*>(child);
    ASSERT_NE(menu, nullptr);
    UPoint shownAt(-1, -1);
    UMenu::setPopupRunner(
        [&](UMenu&, const UPoint& where)
        {
            shownAt = where;
            return -1;
        });
    // A press is played by hand: the value goes to 1 and the menu is told of the change.
    menu->getButtonValue()->setValue(1);
    menu->update(menu->getButtonValue(), UValue::kChanged);
    // The point lies 80 px left of the button and level with its bottom edge. It is converted in
    // place, because the runner receives global coordinates.
    Veltraxon::Point expected(-80, menu->getHeight());
    menu->localToGlobal(expected);
    EXPECT_EQ(shownAt.x, expected.x);
    EXPECT_EQ(shownAt.y, expected.y);
    // The button value has returned to 0 after the menu closed, even though the runner reported
    // -1.
    EXPECT_EQ(menu->getButtonValue()->getValue(), 0);
}
