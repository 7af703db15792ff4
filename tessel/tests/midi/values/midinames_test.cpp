/*
 * Compares the names of notes, controllers, programs and note lengths with fixed expectations, and
 * checks the preference that selects the note name style. The style is global: formatNoteName
 * takes one as an argument but falls back to the global one when the argument is outside 0..4.
 * Tests that change the global style therefore hold a NoteStyleScope, which restores it at the
 * end.
 */
#include "midi/values/midinames.h"

#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "midivaluestesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Formats into a fresh text, so a result never carries over from an earlier call; a style of -1
// asks for the current global one.
std::u16string midiNamesOf(int32 note, int16 style, bool flats)
{
    Veltraxon::String text;
    formatNoteName(note, style, flats, text);
    return text.text16();
}

} // namespace

TEST(MidiNoteNames, EveryStyleNamesNotesByItsOwnTable)
{
    struct Case
    {
        int32 note;
        int16 style;
        bool flats;
        const char16* name;
    };
    // In styles 0 to 2 the octave is note / 12 - 2, so 60 gives 3 and 127 gives 8. It comes from
    // the number alone: 71 with flats is Cb3. Styles 3 and 4 mark octaves by letter case and
    // signs: 48 is c, 60 is c', 24 is C, and 0 is C,,, in style 3. In style 4, 71 is h' and 70
    // with flats is b'.
    const Case cases[] = {
        {60, 0, false, u"C3"},    {60, 1, false, u"C3/60"},    {60, 2, false, u"Do3"},
        {60, 3, false, u"c'"},    {60, 4, false, u"c'"},       {0, 0, false, u"C-2"},
        {127, 0, false, u"G8"},   {61, 0, false, u"C#3"},      {61, 2, false, u"Do#3"},
        {61, 0, true, u"Db3"},    {61, 2, true, u"Reb3"},      {61, 4, true, u"des'"},
        {71, 0, true, u"Cb3"},    {71, 4, false, u"h'"},       {70, 4, true, u"b'"},
        {24, 3, false, u"C,"},    {0, 3, false, u"C,,,"},      {47, 3, false, u"B"},
        {48, 3, false, u"c"},     {127, 3, false, u"g''''''"}, {0, 1, false, u"C-2/0"},
        {127, 2, false, u"Sol8"}, {66, 4, false, u"fis'"},     {59, 4, false, u"h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(midiNamesOf(c.note, c.style, c.flats), c.name) << c.note << " in style " << c.style;
}

TEST(MidiNoteNames, OutOfRangeNotesLeaveTheTextAndOtherStylesMeanTheCurrentOne)
{
    for (int32 note : {-1, 128, 1000})
    {
        // The text starts filled, which tells an untouched text from one that was cleared.
        Veltraxon::String text(u"kept");
        formatNoteName(note, 0, false, text);
        EXPECT_EQ(std::u16string(text.text16()), u"kept") << note;
    }
    // Both -1 and 5 lie outside 0..4, so the solfege style set here decides the name.
    MidiValuesTesting::NoteStyleScope style(MidiNames::kStyleSolfege);
    EXPECT_EQ(midiNamesOf(60, -1, false), u"Do3");
    EXPECT_EQ(midiNamesOf(60, 5, false), u"Do3");
    MidiNames::setNoteNameStyle(7);
    EXPECT_EQ(MidiNames::getNoteNameStyle(), MidiNames::kStyleSolfege) << "a style outside 0..4 is refused";
}

TEST(MidiNoteNames, ControllersProgramsAndLengthsHaveTheirNames)
{
    EXPECT_EQ(MidiNames::countNamedControllers(), 59);
    struct Controller
    {
        int32 number;
        const char16* name;
    };
    for (const Controller& c :
         {Controller{3, u"Control 3"}, Controller{64, u"Sustain"}, Controller{7, u"Main Volume"},
          Controller{39, u"Main Volume LSB"}, Controller{119, u"Control 119"},
          Controller{127, u"Poly Mode On"}, Controller{0, u"BankSel MSB"}})
        EXPECT_EQ(MidiNames::controllerName(c.number), c.name) << c.number;
    // Past the last controller the name is empty, while 119, in range but unnamed, gets "Control
    // 119".
    EXPECT_EQ(MidiNames::controllerName(128), u"");
    // The pairs come first: MSB then its LSB.
    EXPECT_EQ(MidiNames::namedControllerAt(0), 0);
    // An LSB controller is its MSB plus 32: 0 pairs with 32, and 7 (Main Volume) with 39.
    EXPECT_EQ(MidiNames::namedControllerAt(1), 32);
    EXPECT_EQ(MidiNames::namedControllerAt(58), 127);
    // With 59 named controllers the last index is 58; the next one gives -1.
    EXPECT_EQ(MidiNames::namedControllerAt(59), -1);

    EXPECT_EQ(std::u16string(MidiNames::gmProgramName(0)), u"GrandPno");
    EXPECT_EQ(std::u16string(MidiNames::gmProgramName(127)), u"Gunshot");
    EXPECT_EQ(std::u16string(MidiNames::gmProgramName(128)), u"Undefined");
    EXPECT_EQ(std::u16string(MidiNames::gmProgramName(-1)), u"Undefined");

    EXPECT_EQ(std::u16string(MidiNames::noteLengthName(0)), u"Source");
    EXPECT_EQ(std::u16string(MidiNames::noteLengthName(480)), u"4th");
    EXPECT_EQ(std::u16string(MidiNames::noteLengthName(1920)), u"4/4");
    EXPECT_EQ(MidiNames::noteLengthName(2880), nullptr) << "the dotted whole note has no name";
    EXPECT_EQ(MidiNames::noteLengthName(500), nullptr);
    // Six lengths from the 32nd to the whole note, each as triplet, straight and dotted: 60 * 2 /
    // 3 = 40, 60, 60 * 3 / 2 = 90. The list is not ascending, since 80 follows 90.
    const int32 steps[] = {40,  60,  90,  80,  120, 180,  160,  240,  360,
                           320, 480, 720, 640, 960, 1440, 1280, 1920, 2880};
    for (int32 i = 0; i < MidiNames::kNoteLengthStepCount; ++i)
        EXPECT_EQ(MidiNames::noteLengthStep(i), steps[i]) << i;
}

// The preference writes the current style as its default, and its value
// sets the style the names are read and shown in.
TEST(MidiNoteNames, TheStylePreferenceIsFiledUnderEventDisplayAndSetsTheStyle)
{
    MidiValuesTesting::NoteStyleScope style(MidiNames::kStyleMidi);
    // A value left in the defaults would hide whether the preference writes one for an absent key.
    if (FDefaults* group = FDefaultPool::instance()->getDefaults("MIDI")) group->removeValue("Note Values");
    ASSERT_EQ(GPreferenceManager::instance(), nullptr);
    // Without a manager there is nowhere to file the preference, so the call reports false.
    EXPECT_FALSE(MidiNames::addNoteNamePreference());
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    EXPECT_TRUE(MidiNames::addNoteNamePreference());
    // The global pointer is cleared before the checks, so a failed assertion below does not leave
    // the manager installed for later tests.
    GPreferenceManager::setInstance(nullptr);

    const char16* path[] = {u"Event Display", u"MIDI", u"Note Name Style", nullptr};
    auto* preference = dynamic_cast<GPreferenceValue*>(manager->findPreference(path));
    ASSERT_NE(preference, nullptr);
    EXPECT_TRUE(preference->getDefaultsGroup() == u"MIDI");
    EXPECT_TRUE(preference->getDefaultsKey() == u"Note Values");
    int32 stored = -1;
    EXPECT_EQ(FDefaultPool::instance()->getInt("MIDI", "Note Values", stored), 1);
    EXPECT_EQ(stored, 0) << "the absent key gets the current style";

    UValue* choice = preference->getValue();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->getMax(), 4);
    EXPECT_EQ(MidiValuesTesting::textOf(*choice), "MIDI");
    // Entry 3 of the choice is the classic style, and the name formatted with -1 follows it at
    // once.
    choice->setValue(3);
    EXPECT_EQ(MidiNames::getNoteNameStyle(), MidiNames::kStyleClassic);
    EXPECT_EQ(midiNamesOf(60, -1, false), u"c'");
    // Released last, since preference and choice are borrowed from the manager.
    manager->releaseRef();
}
