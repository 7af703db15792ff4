// The texts each source of the audio views prepares, in its order, as the
// translator gives them on first use; and the attribute keys and colours the
// views share with the model.

#include "editors/audio/paudiotrackcontroller.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/audio/paudioviewtexts.h"
#include "model/events/mevent.h"
#include "testsupport/childprocess.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using AudioViewTexts::Source;

// Compares the text records that each source of the audio views hands out with a fixed table, and
// the shared attribute keys and colours with expected numbers. The table drives the first test
// throughout: it fills a scoped translation, gives the order and number of records to expect, and
// is walked again under a second translation to show that the first answers stay. That only works
// if the translation is in place before a record is first read, so the test runs in a child
// process. The second test needs none of this and compares constants only.
struct SourceTexts
{
    Source source;
    // Used only to label failures; the records are fetched by the source value.
    const char* name;
    // The untranslated texts in the order of the records. The same text may stand under several
    // sources, as "Modify Fade In" does for the event image and the track controller; each source
    // must then have its own entry for it.
    std::vector<std::u16string> texts;
};

// Built on the first call and then shared, so the loops that fill the translation and those that
// compare against it walk the same rows by the same indexes.
const std::vector<SourceTexts>& expectedTexts()
{
    static const std::vector<SourceTexts> table = {
        {Source::SampleEditController,
         "sample editor controller",
         {u"1/1",
          u"1/2",
          u"1/4",
          u"1/8",
          u"1/16",
          u"1/32",
          u"1/64",
          u"1/128",
          u"Free",
          u"Audio Quantize",
          u"Remove Audio Quantize",
          u"Auto Snap Audio Grid",
          u"Reset Audio Grid",
          u"Zero Axis",
          u"Half Level Axis",
          u"Set Audio Tempo",
          u"Set Audio Signature",
          u"Set Audio Loop Bars",
          u"Set Stretch-Preset",
          u"Toggle sync tempo mode",
          u"Reverse Audio",
          u"Elements",
          u"Set Transpose Lock"}},
        {Source::AudioEventImage,
         "audio event image",
         {u"Invalid event",
          u"Invalid file",
          u"Event Display",
          u"Wave Image Style",
          u"Solid",
          u"Framed",
          u"Solid and Framed",
          u"Show Event Volume Curves Always",
          u"Show Waveforms",
          u"Background Color Modulation",
          u"Snap Point",
          u"Volume",
          u"Modify Fade In",
          u"Modify Fade Out",
          u"Modify Crossfade Left",
          u"Remove Crossfade",
          u"Move Crossfade",
          u"Diff.",
          u"Modify Volume Curve",
          u"Fade Handles always on Top",
          u"Thick Fade Lines",
          u"Use Mouse Wheel for Event Volume and Fades",
          u"Set To Region",
          u"Region %d"}},
        {Source::AudioTrackController,
         "audio track controller",
         {u"Create Audio Part", u"Do you want to modify all events that refer to the same audio material?",
          u"Only this", u"Set Event Description", u"Set Offset", u"Set Volume", u"Modify Fade In",
          u"Modify Fade Out", u"Set Track Name", u"Hide Automation", u"Hide Automation for All Tracks",
          u"Show Automation", u"Show Automation for All Tracks", u"Unlock Event", u"Lock Event", u"Lanes Off",
          u"Lanes Auto", u"Lanes Fixed"}},
        {Source::AudioTrackView,
         "audio track view",
         {u"Auto Fades Settings...", u"Disable Track", u"Enable Track", u"Set Record Folder", u"Name",
          u"Record Enable", u"Monitor", u"Read/Write-Enable", u"Inserts/EQs/Sends", u"Lock",
          u"Edit Channel Settings", u"Lane Display Type", u"Toggle Timebase between Musical and Linear",
          u"Freeze"}},
        {Source::CrossfadeEditor,
         "crossfade editor",
         {u"Crossfade: ", u"Apply Crossfade Preset", u"Symmetric Crossfade", u"Unsymmetric Crossfade",
          u"Manipulate Crossfade", u"Move Fade", u"Set Volume", u"Set Overlap", u"Set Offset",
          u"Set Fade Length", u"Set Fade Curve", u"Simple Crossfade Editor"}},
        {Source::FadeEditors,
         "fade editors",
         {u"Fade In: ",
          u"Fade Out: ",
          u"Restore",
          u"Set Fade Curve",
          u"Play Fade",
          u"Play Dry",
          u"Spline",
          u"Linear",
          u"Curve Kind",
          u"Spline Interpolation",
          u"Damped Spline Interpolation",
          u"Linear Interpolation",
          u"Equal Gain",
          u"Equal Power",
          u"Centered",
          u"Left Side",
          u"Right Side",
          u"As Default",
          u"Recall Default",
          u"Crossfade: ",
          u"Length should not be zero!",
          u"Resize",
          u"Size Crossfade Start",
          u"Value out of range",
          u"Do you want to resize the crossfade?",
          u"Size Crossfade End",
          u"Size Crossfade",
          u"Set Crossfade Curve",
          u"Default Auto Fades",
          u"Auto Fade In",
          u"Auto Fade Out",
          u"Auto Crossfades",
          u"Use Project Settings",
          u"Auto Fades - Project: %s",
          u"Auto Fades - Track: %s",
          u"This will modify the project settings!\nAll other tracks that have no own settings will be "
          u"affected "
          u"as well!\nDo you want to go on?",
          u"Go on",
          u"Crossfades",
          u"Fades",
          u"Follow Editor Domain",
          u"Use Own Domain"}},
        {Source::FadeCurveEditor,
         "fade curve editor",
         {u"Spline Interpolation", u"Damped Spline Interpolation", u"Linear Interpolation", u"Curve Kind",
          u"Restore", u"As Default", u"Apply Length"}},
    };
    return table;
}

// Texts given an empty translation: they show the shared empty text.
bool blanked(const std::u16string& text)
{
    // Asked both when the translation is filled and when the shown text is checked, so the two
    // stay in step. An empty translation is a different case from a missing one: "Region %d" shows
    // the empty text, while "Freeze", which is left out, shows itself.
    return text == u"Region %d" || text == u"Lanes Auto" || text == u"Use Own Domain";
}

// Cuts each 16-bit unit down to a char, which keeps the table's plain ASCII texts intact. Only
// failure messages use the result.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(AudioViewTexts, EachSourceListsItsTextsInOrderTranslatedOnFirstUseAndKept)
{
    // The records are the program's own and keep their first answer: a fresh
    // process sees them untouched.
    QuivraTesting::inChildProcess(
        []
        {
            // Has to stand before the first getText call, since that call fixes what a record
            // shows from then on.
            QuivraTesting::ScopedTranslation translation;
            // Left out of the translation: shows its own text.
            const std::u16string untranslated = u"Freeze";
            // Fills in all sources before any record is read. "Volume" becomes "de:Volume", "Lanes
            // Auto" becomes empty and "Freeze" gets no entry. Texts that occur twice are added
            // twice with the same translation. The joined string is a temporary that lives just
            // until add returns.
            for (const SourceTexts& source : expectedTexts())
                for (const std::u16string& text : source.texts)
                    if (text != untranslated)
                        translation.add(text.c_str(), blanked(text) ? u"" : (u"de:" + text).c_str());

            // Keeps the pointers that getText returned, not copies of the texts, first by source
            // and then by position, parallel to the table.
            std::vector<std::vector<const char16*>> first;
            for (const SourceTexts& source : expectedTexts())
            {
                SCOPED_TRACE(source.name);
                auto records = AudioViewTexts::textsOf(source.source);
                // Fatal, because the loop below uses the record's index on the expected texts as
                // well.
                ASSERT_EQ(records.size(), source.texts.size());
                // One row is added for each source before its texts are read, so the index of a
                // source here equals its index in the table when the second pass looks it up.
                first.emplace_back();
                for (std::size_t i = 0; i < records.size(); ++i)
                {
                    const std::u16string& text = source.texts[i];
                    SCOPED_TRACE(narrow(text));
                    ASSERT_NE(records[i], nullptr);
                    const char16* shown = records[i]->getText();
                    first.back().push_back(shown);
                    // Compares addresses: a blanked text must be the translator's one shared empty
                    // text, not just some string of length zero.
                    if (blanked(text))
                        EXPECT_EQ(shown, UTranslator::emptyText());
                    else if (text == untranslated)
                        EXPECT_EQ(std::u16string(shown), text);
                    else
                        EXPECT_EQ(std::u16string(shown), u"de:" + text);
                }
            }

            // A later translation changes nothing that was shown.
            {
                // A second translation inside the first that covers every text, including "Freeze"
                // and the blanked ones, so a record that translated again would show "changed".
                QuivraTesting::ScopedTranslation changed;
                for (const SourceTexts& source : expectedTexts())
                    for (const std::u16string& text : source.texts)
                        changed.add(text.c_str(), u"changed");
                for (std::size_t s = 0; s < expectedTexts().size(); ++s)
                {
                    // Fetches the records anew and expects the very same pointers as before. A
                    // record that looked its text up again or returned another buffer would fail,
                    // even if the letters were equal.
                    auto records = AudioViewTexts::textsOf(expectedTexts()[s].source);
                    for (std::size_t i = 0; i < records.size(); ++i)
                        EXPECT_EQ(records[i]->getText(), first[s][i]) << narrow(expectedTexts()[s].texts[i]);
                }
            }
        });
}

// Each key is compared with two numbers from different places: one worked out here from its four
// letters, and one from the model's constant or from fourCharId where no constant is used.
TEST(AudioViewTexts, SharedKeysAreTheModelsFourCharacterIdsAndTheTrackRowKeepsItsColours)
{
    // First character in the lowest byte, as the model stores them.
    auto bytes = [](const char(&code)[5])
    {
        // The parameter type accepts only literals of four characters and the closing zero. The
        // casts to unsigned char keep a value above 127 from spreading its sign into the higher
        // bytes. "Ctrl" has the bytes 43, 74, 72 and 6C in hex and so gives 0x6C727443.
        return static_cast<uint32>(static_cast<unsigned char>(code[0])) |
               static_cast<uint32>(static_cast<unsigned char>(code[1])) << 8 |
               static_cast<uint32>(static_cast<unsigned char>(code[2])) << 16 |
               static_cast<uint32>(static_cast<unsigned char>(code[3])) << 24;
    };
    const struct
    {
        const char* text;
        uint32 key;
        uint32 expected;
        uint32 model; // the number the model itself reads, where it names one
    } keys[] = {
        {"Ctrl", PAudioTrackView::kControllerId, bytes("Ctrl"), MEvent::kControllerId},
        {"Farb", PAudioTrackView::kColorIndexId, bytes("Farb"), MEvent::kColorIndexId},
        {"Colr", PAudioTrackView::kColorId, bytes("Colr"), MEvent::kColorId},
        {"Lane", PAudioTrackView::kLaneId, bytes("Lane"), MEvent::kLaneId},
        {"FixH", PAudioTrackView::kFixedHeightId, bytes("FixH"), fourCharId("FixH")},
        {"TLID", PAudioTrackView::kTrackListId, bytes("TLID"), fourCharId("TLID")},
        {"THid", PAudioTrackView::kTrackHiddenId, bytes("THid"), fourCharId("THid")},
    };
    std::vector<uint32> seen;
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key.text);
        EXPECT_EQ(key.key, key.expected);
        EXPECT_EQ(key.key, key.model);
        // Counts before the key is added, so the key does not find itself; a hit means that two
        // attributes would share one id.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), key.key), 0);
        seen.push_back(key.key);
    }

    const struct
    {
        const char* name;
        uint32 colour;
        // Written out as numbers rather than taken from another constant, so any change to a
        // colour shows up here.
        uint32 expected;
    } colours[] = {
        {"enabled", PAudioTrackControls::kEnabledColor, 0x787989},
        {"disabled", PAudioTrackControls::kDisabledColor, 0x505161},
    };
    for (const auto& colour : colours)
        EXPECT_EQ(colour.colour, colour.expected) << colour.name;
}
