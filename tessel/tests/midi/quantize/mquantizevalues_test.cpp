/*
 * Checks how quantize and length-snap values turn indexes into text, typed text into indexes, and
 * note lengths into snapped lengths. The preset tests run through one shared preset list and the
 * MIDI setup's current quantize, so a test that adds entries removes them again and a fixture
 * swaps the current quantize around each test. Choosing an entry in a preset value acts on its
 * target quantize, and a change of that target travels back through the value to its dependents.
 * Length snapping takes its step either from an index or, for index 0, from the quantize it is
 * linked to.
 */
#include "midi/quantize/mquantizevalues.h"
#include "midi/quantize/plengthsnapvalue.h"

#include "base/object/fclass.h"
#include "gui/presets/fpresetlist.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mquantizepattern.h"
#include "model/quantize/pmidilengthsnap.h"
#include "transport/time/isignaturetrack.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The text is copied into a std::u16string before the local String goes, so callers can compare
// characters and not pointers.
std::u16string quantizeValueText(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    return text.text16();
}

// The opener receives no context besides the quantize, so it reports through this global. A test
// clears it first, or an earlier call could pass for its own.
CmObject* gQuantizeValuesOpened = nullptr;
bool quantizeValuesOpener(CmObject* quantize)
{
    gQuantizeValuesOpened = quantize;
    return true;
}

// The setup's current quantize, restored after the test.
class QuantizeValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setup must hold the grid before the test's reference is released; from then on the
        // setup alone keeps it alive.
        auto* grid = new MGridQuantize;
        PMidiSetup::instance()->setQuantize(grid);
        grid->releaseRef();
    }
    void TearDown() override
    {
        PMidiSetup::instance()->setQuantize(nullptr);
        // The opener is static state of the setup and would otherwise still be called in later
        // tests.
        PMidiSetup::setQuantizePanelOpener(nullptr);
    }
};

// A signature track of endless 4/4 bars of 1920 ticks. getBarInfo is the one query with a real
// answer; the others return fixed values. It lives on the stack, so addRef and release count
// nothing.
class LengthSnapBars : public Veltraxon::ISignatureTrack
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32, int32, double) override { return 0.0; }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32, int32, int32) override { return 0; }
    bool isChangePending() override { return false; }
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override
    {
        // The cast and the integer division drop the remainder: position 5000 gives 2 * 1920 =
        // 3840, and the bar ends at 5760. Truncation goes toward zero, so this finds the bar start
        // for positions from 0 up.
        info.barStart = static_cast<int64>(position) / 1920 * 1920;
        info.barEnd = info.barStart + 1920;
        info.numerator = 4;
        info.denominator = 4;
        return true;
    }
    double barToPpq(int64, int32, double) override { return 0.0; }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64, int32, int32) override { return 0; }
    bool isChangePending64() override { return false; }
};

} // namespace

TEST(MQuantizeValues, GridTypeAndTuplet)
{
    // The grid index is a power of two below the whole note: 4 is 1/16, 7 is 1/128, and 7 is also
    // the highest index.
    MQuantizeGridValue grid(4);
    EXPECT_EQ(quantizeValueText(grid), u"1/16");
    grid.setValue(7);
    EXPECT_EQ(quantizeValueText(grid), u"1/128");
    EXPECT_EQ(grid.getMax(), 7);
    MQuantizeTypeValue type(1);
    EXPECT_EQ(quantizeValueText(type), u"Triplet");
    EXPECT_EQ(type.getMax(), 2);

    MTupletValue tuplet;
    EXPECT_EQ(quantizeValueText(tuplet), u"Off");
    struct Case
    {
        const char16* text;
        int32 value;
    };
    // The same value is reused on purpose. Text without a number, or empty text, gives 1 and does
    // not keep the previous 5 or 7; 200 is cut to the maximum of 127.
    for (const Case& c : {Case{u"5", 5}, Case{u"x", 1}, Case{u"200", 127}, Case{u"7", 7}, Case{u"", 1}})
    {
        tuplet.fromString(c.text);
        EXPECT_EQ(tuplet.getValue(), c.value);
    }
    tuplet.setValue(3);
    EXPECT_EQ(quantizeValueText(tuplet), u"3");

    // An instance made by class name starts at index 0, hence 1/1. The caller owns the reference
    // and has to release it.
    CmObject* made = FClassRegistry::instance()->createInstance("MQuantizeGridValue");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(quantizeValueText(*static_cast<UValue*>(made)), u"1/1");
    made->releaseRef();
}

TEST(MQuantizeValues, TheFactoryPresets)
{
    // A list of its own starts empty, which the filling requires, and keeps the exact count
    // independent of the shared list.
    FPresetList fresh(u"Fresh");
    EXPECT_TRUE(addQuantizeFactoryPresets(&fresh));
    ASSERT_EQ(fresh.count(), 19);
    // The checked indexes mark the borders of three groups: 0 to 6 are straight from 1/1 to 1/64,
    // 7 to 12 triplets and 13 to 18 dotted, both from 1/2 to 1/64. That is 7 + 6 + 6 = 19.
    EXPECT_EQ(std::u16string(fresh.getName(0)), u"1/1");
    EXPECT_EQ(std::u16string(fresh.getName(7)), u"1/2 Triplet");
    EXPECT_EQ(std::u16string(fresh.getName(12)), u"1/64 Triplet");
    EXPECT_EQ(std::u16string(fresh.getName(13)), u"1/2 Dotted");
    EXPECT_EQ(std::u16string(fresh.getName(18)), u"1/64 Dotted");
    EXPECT_TRUE(fresh.isModifiable(0));
    EXPECT_FALSE(addQuantizeFactoryPresets(&fresh)) << "a list with entries gets none";
    EXPECT_EQ(fresh.count(), 19);

    FPresetList* list = getQuantizePresetList();
    ASSERT_NE(list, nullptr);
    // The shared list may already hold entries beyond the factory ones, so its count has a lower
    // bound here and no exact number.
    EXPECT_GE(list->count(), 19);
    EXPECT_EQ(getQuantizePresetList(), list);
}

TEST_F(QuantizeValuesTest, PresetMenusWithTheSetupEntries)
{
    PMidiSetup::setQuantizePanelOpener(&quantizeValuesOpener);
    gQuantizeValuesOpened = nullptr;
    auto* target = new MGridQuantize;
    target->setGrid(3);
    MQuantizePresetValue value(target, true);
    FPresetList* list = getQuantizePresetList();
    const int32 last = list->count() - 1;
    // The setup entries add a separator and "Setup..." behind the presets. With 19 presets, last
    // is 18, the separator is 19 and "Setup..." is 20.
    EXPECT_EQ(value.getMax(), last + 2);
    EXPECT_EQ(quantizeValueText(value), u"1/8") << "nothing chosen reads the target's description";

    // Here the entries are selected for their text alone. The selections meant to act on the
    // target follow once notification is on again.
    value.enableNotify(false);
    value.setValue(last + 1);
    EXPECT_EQ(quantizeValueText(value), u"~-~");
    value.setValue(last + 2);
    EXPECT_EQ(quantizeValueText(value), u"Setup...");
    value.setValue(0);
    EXPECT_EQ(quantizeValueText(value), std::u16string(list->getName(0)));
    value.enableNotify(true);

    value.setValue(last + 2);
    EXPECT_EQ(gQuantizeValuesOpened, target) << "Setup... opens the panel for the menu's quantize";

    // Choosing a preset applies it to the target, field by field.
    value.setValue(7);
    EXPECT_EQ(target->getType(), MGridQuantize::kTriplet);
    EXPECT_EQ(target->getGrid(), 1);

    // A change of the target reaches the menu's dependents.
    struct Listener : CmObject
    {
        void update(CmObject* sender, int32 code) override
        {
            if (code == UValue::kChanged && sender) ++heard;
        }
        int32 heard = 0;
    } listener;
    // Immediate notification lets the count be read straight after changed(), with no event loop
    // in between.
    value.setImmediateNotify(true);
    // The listener depends on the value and not on the target, so a count proves that the value
    // passed the target's notice on.
    value.addDependent(&listener);
    target->setSwing(0.5);
    target->changed(UValue::kChanged);
    EXPECT_GE(listener.heard, 1);
    // The listener is destroyed before the value, so it must leave the list of dependents first.
    value.removeDependent(&listener);

    MQuantizePresetValue copy(value);
    EXPECT_EQ(copy.getQuantize(), target);
    EXPECT_TRUE(copy.hasSetupEntries());
    MQuantizePresetValue plain(target, false);
    EXPECT_EQ(plain.getMax(), last);
    target->releaseRef();

    CmObject* made = FClassRegistry::instance()->createInstance("MQuantizePresetValue");
    ASSERT_NE(made, nullptr);
    auto* registered = static_cast<MQuantizePresetValue*>(made);
    EXPECT_TRUE(registered->hasSetupEntries());
    // Created by name there is no target to pass in, and the value takes the setup's current
    // quantize.
    EXPECT_EQ(static_cast<CmObject*>(registered->getQuantize()), PMidiSetup::instance()->getQuantize());
    made->releaseRef();
}

TEST_F(QuantizeValuesTest, TemporaryGroovesAndTheirNames)
{
    auto* first = new MQuantizePattern;
    first->setText(u"First");
    first->addPoint(0.0, 0.5, 100.0);
    auto* second = new MQuantizePattern;
    second->setText(u"Second");
    second->addPoint(10.0, 0.5, 100.0);
    FPresetList* list = getQuantizePresetList();
    const int32 before = list->count();
    // A temporary groove goes to the end of the list, so its index equals the count before it was
    // added.
    const int32 a = addTemporaryQuantizePattern(first);
    EXPECT_EQ(a, before);
    // The second groove takes the place of the first: same index, and the count stays at before +
    // 1. The ">>>" in front of the name marks the entry as temporary.
    const int32 b = addTemporaryQuantizePattern(second);
    EXPECT_EQ(list->count(), before + 1) << "only the second stays";
    ASSERT_EQ(b, before);
    EXPECT_EQ(std::u16string(list->getName(b)), u">>>Second");
    // The current quantize is now the groove.
    CmObject* current = PMidiSetup::instance()->getQuantize();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isA("MQuantizePattern"));
    EXPECT_TRUE(current->isEqual(second));
    // Passing null adds nothing and answers -1, but still removes the temporary entry.
    EXPECT_EQ(addTemporaryQuantizePattern(nullptr), -1);
    EXPECT_EQ(list->count(), before) << "the temporary entry went";

    // The panel's proposed name keeps a stored groove.
    auto* third = new MQuantizePattern;
    third->setText(u"Third");
    third->setTemporary(true);
    MQuantDlgPresetValue dialog(third);
    Veltraxon::String name;
    // Asking for the name has a side effect: it clears the temporary flag of the groove.
    EXPECT_TRUE(dialog.getPresetName(third, name));
    EXPECT_EQ(std::u16string(name.text16()), u"Third");
    EXPECT_FALSE(third->isTemporary());
    first->releaseRef();
    second->releaseRef();
    third->releaseRef();

    // Names the user kept follow the language; renamed ones stay.
    auto* grid = new MGridQuantize;
    // The stored name "stale" is wrong on purpose. The refresh replaces it with the grid's own
    // description, 1/16 for a new grid, because the user never renamed the entry.
    const int32 kept = list->addPreset(grid, u"stale", true);
    auto* other = new MGridQuantize;
    const int32 renamed = list->addPreset(other, u"x", true);
    list->rename(renamed, u"Mine");
    refreshQuantizePresetNames();
    EXPECT_EQ(std::u16string(list->getName(kept)), u"1/16");
    EXPECT_FALSE(list->isRenamed(kept));
    EXPECT_EQ(std::u16string(list->getName(renamed)), u"Mine");
    // The later entry goes first; removing kept first would shift the index in renamed.
    list->remove(renamed);
    list->remove(kept);
}

TEST_F(QuantizeValuesTest, LengthSnapValues)
{
    PLengthSnapValue value;
    EXPECT_EQ(quantizeValueText(value), u"Quantize Link");
    PDrumMapLengthSnapValue drums;
    EXPECT_EQ(quantizeValueText(drums), u"Drum-Map Link");
    EXPECT_TRUE(drums.getSnap()->isA("PDrumMapLengthSnap"));
    struct Case
    {
        int32 from;
        const char16* typed;
        int32 to;
    };
    // Index 0 is the link, 1 to 8 are straight from 1/1 to 1/128, 9 to 16 the triplets and 17 to
    // 24 the dotted ones. "T" and "." switch their variant on or, if it is already set, back to
    // straight: 5 to 13, 13 to 5. A number changes the note and keeps the variant: dotted 1/16
    // (21) with "4" becomes dotted 1/4 (19). Other text gives 1.
    for (const Case& c : {Case{5, u"T", 13}, Case{13, u".", 21}, Case{21, u"4", 19}, Case{5, u"x", 1},
                          Case{13, u"T", 5}, Case{21, u".", 5}, Case{13, u"128", 16}, Case{3, u".", 19}})
    {
        value.setValue(c.from);
        value.fromString(c.typed);
        EXPECT_EQ(value.getValue(), c.to) << c.from;
        EXPECT_EQ(value.getSnap()->getIndex(), c.to) << "written into the snap";
    }
    struct Text
    {
        int32 index;
        const char16* text;
    };
    for (const Text& t : {Text{5, u"1/16"}, Text{1, u"1/1"}, Text{13, u"1/16 Triplet"}, Text{24, u"1/128 Dotted"}})
    {
        value.setValue(t.index);
        EXPECT_EQ(quantizeValueText(value), std::u16string(t.text));
    }
    // Indexes above the last length are cut to 24, and setMax cannot narrow that range.
    value.setValue(99);
    EXPECT_EQ(value.getValue(), 24);
    value.setMax(3);
    EXPECT_EQ(value.getMax(), 24) << "the range stays";

    // A copy shares the snap.
    PLengthSnapValue copy(value);
    EXPECT_EQ(copy.getSnap(), value.getSnap());
    copy.setValue(2);
    EXPECT_EQ(value.getSnap()->getIndex(), 2);

    // The setup's own length snap is such a value.
    UValue* setupSnap = PMidiSetup::instance()->findValue("lengthSnap");
    ASSERT_NE(setupSnap, nullptr);
    EXPECT_TRUE(setupSnap->isA("PLengthSnapValue"));
    EXPECT_EQ(quantizeValueText(*setupSnap), u"Quantize Link");

    CmObject* made = FClassRegistry::instance()->createInstance("PDrumMapLengthSnapValue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PLengthSnapValue"));
    made->releaseRef();
}

TEST_F(QuantizeValuesTest, SnappingLengths)
{
    LengthSnapBars bars;
    struct Case
    {
        int32 index;
        double length;
        double result;
    };
    // Lengths round to whole steps, halves upward, with one step as the minimum. A 1/16 is 120
    // ticks, so 170 gives 120, 180 gives 240 and 10 gives 120. The triplet step is 80, the dotted
    // one 180, and 5000 / 1920 = 2.6 rounds to three bars.
    for (const Case& c : {Case{5, 170.0, 120.0}, Case{5, 180.0, 240.0}, Case{5, 10.0, 120.0},
                          Case{13, 100.0, 80.0}, Case{21, 100.0, 180.0}, Case{1, 5000.0, 5760.0}})
    {
        PMidiLengthSnap snap;
        snap.setIndex(static_cast<uint16>(c.index));
        EXPECT_DOUBLE_EQ(snap.snapLength(0.0, &bars, c.length), c.result) << c.index << " " << c.length;
    }

    // The link follows the current quantize: a 1/8 grid in 4/4.
    auto* eighths = new MGridQuantize;
    eighths->setGrid(3);
    PMidiSetup::instance()->setQuantize(eighths);
    eighths->releaseRef();
    // The source is global, so the previous one is kept and put back after the link has been
    // checked. The function asks the setup at each call and relies on its quantize being an
    // MMidiQuantize.
    MMidiQuantize::QuantizeSource before = MMidiQuantize::setCurrentQuantizeSource(
        []() -> MMidiQuantize* { return static_cast<MMidiQuantize*>(PMidiSetup::instance()->getQuantize()); });
    PMidiLengthSnap link;
    EXPECT_DOUBLE_EQ(link.snapLength(250.0, &bars, 300.0), 240.0);
    // The start lies just before the grid line at 240. The result ends the note on the line at
    // 480, as 239.95 + 240.05 = 480, and is therefore slightly more than one step.
    EXPECT_DOUBLE_EQ(link.snapLength(239.95, &bars, 10.0), 240.05);
    EXPECT_DOUBLE_EQ(link.snapLength(0.0, &bars, -50.0), 240.0) << "a negative length counts as 0";
    MMidiQuantize::setCurrentQuantizeSource(before);

    // The drum map's link has nothing to follow: the length stays, never 0.
    PDrumMapLengthSnap drums;
    EXPECT_EQ(drums.getQuantize(), nullptr);
    EXPECT_DOUBLE_EQ(drums.snapLength(250.0, &bars, 300.0), 300.0);
    EXPECT_GT(drums.snapLength(250.0, &bars, 0.0), 0.0);
    // With an index set, the drum map's snap no longer needs a quantize to follow and rounds like
    // the plain one.
    drums.setIndex(5);
    EXPECT_DOUBLE_EQ(drums.snapLength(0.0, &bars, 170.0), 120.0);
    PDrumMapLengthSnap copied(drums);
    EXPECT_EQ(copied.getIndex(), 5);

    for (const char* name : {"PMidiLengthSnap", "PDrumMapLengthSnap"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA("PMidiLengthSnap"));
        EXPECT_EQ(static_cast<PMidiLengthSnap*>(made)->getIndex(), 0);
        made->releaseRef();
    }
}
