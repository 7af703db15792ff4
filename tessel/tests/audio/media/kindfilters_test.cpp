/*
 * Checks three ready-made compound filters, for ratings, for loops, sounds and audio, and for
 * audio or instrument presets, from two sides: the conditions they build and the media they let
 * through. summary() turns a filter tree into text, and KindMedia::passes() turns its decisions
 * into a string of nine marks, so a table row can state a whole result. The storage tests use both
 * to compare a filter with the one restored from its attributes, and the clone tests compare
 * summaries.
 */
#include "audio/media/kindfilters.h"

#include "audio/media/mediavariants.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using WzMedia::AudioInstrumentsFilter;
using WzMedia::CompoundFilter;
using WzMedia::Condition;
using WzMedia::LoopSoundFilter;
using WzMedia::PAttributes;
using WzMedia::RatingFilter;

// Converts a copy, since toMultiByte() changes the string it is called on and the argument is
// const.
std::string kindText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    // A std::string must not be built from a null pointer, so a text without narrow characters
    // becomes "".
    return copy.text8() ? copy.text8() : "";
}

// "(type: [id op value] ...)", nested compounds in brackets.
std::string summary(WzMedia::Filter* filter)
{
    // A null child is written out instead of followed, so a compound with a gap still gives a text
    // to compare.
    if (!filter) return "null";
    if (filter->isA("WzMedia::Condition"))
    {
        auto* condition = static_cast<Condition*>(filter);
        Veltraxon::String value;
        // The operator is printed as its number, followed by the value as text: "MediaRating 3 1"
        // is operator 3 with the value 1. Renumbering the operators therefore changes the expected
        // texts.
        WzMedia::variantToString(value, condition->value);
        return kindText(condition->attribId) + " " + std::to_string(condition->op) + " " + kindText(value) +
               (condition->negate ? " not" : "");
    }
    // Whatever is not a Condition is taken for a compound without a check, so another kind of
    // filter would need its own branch before this cast.
    auto* compound = static_cast<CompoundFilter*>(filter);
    std::string text = "(" + std::to_string(compound->type) + ":";
    // Children appear in the order they were added, which makes that order part of the expected
    // texts. A type 0 compound without children gives "(0:)".
    for (int32 i = 0; i < compound->countFilters(); ++i) text += " [" + summary(compound->getFilter(i)) + "]";
    return text + ")";
}

// The media the kinds tell apart, by name.
struct KindMedia
{
    KindMedia()
    {
        set(midiLoop, "MidiLoop");
        set(audio, "Audio");
        set(midi, "Midi");
        set(midiPreset, "TrackPreset|Midi");
        set(instrumentPreset, "TrackPreset|Instrument");
        set(audioPreset, "TrackPreset|Audio");
        set(plugInInstrument, "QebPreset");
        // Both plug-in presets have the same MediaType and differ in PlugInCategory alone, so a
        // filter has to look at the category to tell them apart.
        plugInInstrument.setAttribute("PlugInCategory", Variant("Synth|Instrument"), 0);
        set(plugInEffect, "QebPreset");
        plugInEffect.setAttribute("PlugInCategory", Variant("Fx|Delay"), 0);
        set(video, "Video");
    }
    static void set(PAttributes& medium, const char* type) { medium.setAttribute("MediaType", Variant(type), 0); }

    // One letter per medium in the order below: "1" passes, "." not.
    std::string passes(WzMedia::Filter& filter)
    {
        std::string seen;
        // The expected strings in the tables follow this order; a medium inserted in the middle
        // shifts the marks after it.
        for (PAttributes* each : {&midiLoop, &audio, &midi, &midiPreset, &instrumentPreset, &audioPreset,
                                  &plugInInstrument, &plugInEffect, &video})
            seen += filter.matches(each) ? '1' : '.';
        return seen;
    }

    PAttributes midiLoop, audio, midi, midiPreset, instrumentPreset, audioPreset, plugInInstrument, plugInEffect,
        video;
};

// The part of a filter that lets plug-in presets through if they are instruments. Both nested
// conditions have to hold, which keeps the plug-in effect out. "Synth|Instrument" passes operator
// 5 against "Instrument", so that operator does not ask for equal texts.
const char* const kInstrumentGroup = "[(0: [MediaType 5 QebPreset] [PlugInCategory 5 Instrument])]";

TEST(RatingFilter, AMinimumOfOneOrMorePassesThatRatingAndAbove)
{
    // Below 1 no condition is built, so even the medium without a rating passes. From 1 on, that
    // medium is held back together with the one rated 0.
    const struct
    {
        int32 minimum;
        const char* conditions;
        // Unrated, rated 0, 2, 3, 4, 5.
        const char* passes;
    } cases[] = {
        {-1, "(0:)", "111111"},
        {0, "(0:)", "111111"},
        {1, "(0: [MediaRating 3 1])", "..1111"},
        {3, "(0: [MediaRating 3 3])", "...111"},
        {5, "(0: [MediaRating 3 5])", ".....1"},
    };
    PAttributes unrated;
    PAttributes rated[5];
    const int64 ratings[] = {0, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) rated[i].setAttribute("MediaRating", Variant(ratings[i]), 0);
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.minimum);
        RatingFilter filter(each.minimum);
        EXPECT_EQ(summary(&filter), each.conditions);
        // The string starts with the mark of the unrated medium and grows by five. With a minimum
        // of 3, the ratings 0, 2, 3, 4 and 5 add "..111", which makes "...111".
        std::string seen(1, filter.matches(&unrated) ? '1' : '.');
        for (auto& medium : rated) seen += filter.matches(&medium) ? '1' : '.';
        EXPECT_EQ(seen, each.passes);
        // Smaller minimums have no condition 0 to fetch.
        if (each.minimum >= 1)
        {
            auto* condition = static_cast<Condition*>(filter.getFilter(0));
            // The summary shows a number and a text of the same digits alike, so the kind of the
            // value is checked separately.
            EXPECT_EQ(condition->value.getKind(), Variant::kInteger) << "a 64-bit integer";
        }
    }
}

TEST(LoopSoundFilter, EachKindPassesItsMediaTypes)
{
    KindMedia media;
    // The kinds do not overlap: they pass three, three and one of the media, together the seven in
    // the row with all flags set. The plug-in effect and Video belong to no kind and pass when no
    // flag is set.
    const struct
    {
        uint8 loops, sounds, audio;
        // MidiLoop, Audio, Midi, preset Midi, Instrument, Audio, plug-in
        // instrument, plug-in effect, Video.
        const char* passes;
    } cases[] = {
        {1, 0, 0, "111......"},
        {0, 1, 0, "...11.1.."},
        {0, 0, 1, ".....1..."},
        {1, 1, 1, "1111111.."},
        {0, 0, 0, "111111111"},
    };
    for (const auto& each : cases)
    {
        // std::to_string() promotes the uint8 flags to int, so the trace reads "100"; streamed
        // directly they would come out as characters.
        SCOPED_TRACE(std::to_string(each.loops) + std::to_string(each.sounds) + std::to_string(each.audio));
        LoopSoundFilter filter(each.loops, each.sounds, each.audio);
        // As an any-of compound it needs a medium to fit just one of the chosen kinds.
        EXPECT_EQ(filter.type, CompoundFilter::kAnyOf);
        EXPECT_EQ(media.passes(filter), each.passes);
    }
    // Pins down the conditions themselves and not just their effect: two track preset types
    // compared by operator 0, then the nested group for plug-ins.
    LoopSoundFilter sounds(0, 1, 0);
    EXPECT_EQ(summary(&sounds), std::string("(1: [MediaType 0 TrackPreset|Midi] [MediaType 0 TrackPreset|Instrument] ") +
                                    kInstrumentGroup + ")");
}

TEST(LoopSoundFilter, AMediaTypeChoosesItsKind)
{
    // The type is compared as a whole and with its case: "audio" and "TrackPreset" choose nothing,
    // just like an empty or null type. "QebPreset" chooses sounds with no category given.
    const struct
    {
        const char* mediaType;
        uint8 loops, sounds, audio;
    } cases[] = {
        {"MidiLoop", 1, 0, 0},         {"Audio", 1, 0, 0},
        {"Midi", 1, 0, 0},             {"QebPreset", 0, 1, 0},
        {"TrackPreset|Midi", 0, 1, 0}, {"TrackPreset|Instrument", 0, 1, 0},
        {"TrackPreset|Audio", 0, 0, 1}, {"Video", 0, 0, 0},
        {"audio", 0, 0, 0},            {"TrackPreset", 0, 0, 0},
        {"", 0, 0, 0},                 {nullptr, 0, 0, 0},
    };
    KindMedia media;
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.mediaType ? each.mediaType : "null");
        LoopSoundFilter filter(each.mediaType);
        EXPECT_EQ(filter.loops, each.loops);
        EXPECT_EQ(filter.sounds, each.sounds);
        EXPECT_EQ(filter.audio, each.audio);
        // The filter made from flags serves as the reference, so the constructor taking a media
        // type must build the same conditions besides setting the fields.
        LoopSoundFilter same(each.loops, each.sounds, each.audio);
        EXPECT_EQ(summary(&filter), summary(&same));
    }
    LoopSoundFilter video("Video");
    EXPECT_EQ(media.passes(video), "111111111") << "no kind: every medium";
}

TEST(AudioInstrumentsFilter, AudioOrInstrumentPresets)
{
    KindMedia media;
    // The row with both flags is the union of the two above it: ".....1..." and "...11.1.." give
    // "...1111..". Plain Audio media fail even with the audio flag, which stands for the audio
    // track preset here.
    const struct
    {
        uint8 audio, instruments;
        const char* passes;
    } cases[] = {
        {1, 0, ".....1..."},
        {0, 1, "...11.1.."},
        {1, 1, "...1111.."},
        {0, 0, "111111111"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(std::to_string(each.audio) + std::to_string(each.instruments));
        AudioInstrumentsFilter filter(each.audio, each.instruments);
        EXPECT_EQ(filter.type, CompoundFilter::kAnyOf);
        EXPECT_EQ(media.passes(filter), each.passes);
    }
    AudioInstrumentsFilter instruments(0, 1);
    // The same text as for the sounds flag of LoopSoundFilter, so a change to the instrument
    // conditions has to be made for both classes.
    EXPECT_EQ(summary(&instruments),
              std::string("(1: [MediaType 0 TrackPreset|Midi] [MediaType 0 TrackPreset|Instrument] ") +
                  kInstrumentGroup + ")");
}

TEST(KindFilterStorage, TheFlagsAloneAreStoredAndMakeTheConditionsAgain)
{
    const struct
    {
        const char* className;
        // Lambdas without captures convert to this pointer type. Their return type is spelled out
        // because one deduced as LoopSoundFilter* would not convert.
        CompoundFilter* (*make)();
        const char* keys[3];
    } cases[] = {
        {"WzMedia::LoopSoundFilter", []() -> CompoundFilter* { return new LoopSoundFilter(1, 1, 1); },
         {"loops", "sounds", "audio"}},
        {"WzMedia::LoopSoundFilter", []() -> CompoundFilter* { return new LoopSoundFilter(0, 0, 1); },
         {"loops", "sounds", "audio"}},
        {"WzMedia::LoopSoundFilter", []() -> CompoundFilter* { return new LoopSoundFilter(0, 0, 0); },
         {"loops", "sounds", "audio"}},
        {"WzMedia::AudioInstrumentsFilter", []() -> CompoundFilter* { return new AudioInstrumentsFilter(0, 1); },
         {"audio", "instruments", nullptr}},
        {"WzMedia::AudioInstrumentsFilter", []() -> CompoundFilter* { return new AudioInstrumentsFilter(1, 1); },
         {"audio", "instruments", nullptr}},
    };
    KindMedia media;
    for (const auto& each : cases)
    {
        CompoundFilter* original = each.make();
        SCOPED_TRACE(summary(original));
        FAttributes list;
        ASSERT_TRUE(original->storeAttributes(list));
        // AudioInstrumentsFilter has two keys; the null in its third place is skipped.
        for (const char* key : each.keys)
            if (key) EXPECT_TRUE(list.hasAttribute(key)) << key;
        // The conditions follow from the flags, so neither the compound's type nor its child
        // filters belong in the list.
        EXPECT_FALSE(list.hasAttribute("type"));
        EXPECT_FALSE(list.hasAttribute("filters"));
        CmObject* made = FClassRegistry::instance()->createInstance(each.className);
        ASSERT_NE(made, nullptr);
        auto* back = static_cast<CompoundFilter*>(made);
        // A LoopSoundFilter made by name starts with the loops flag and its conditions. Restoring
        // 0, 0, 1 must therefore clear that flag and drop those conditions as well as add the
        // audio one.
        ASSERT_TRUE(back->restoreAttributes(list));
        EXPECT_EQ(summary(back), summary(original));
        EXPECT_EQ(media.passes(*back), media.passes(*original));
        // Read again into the same filter: the conditions are not doubled.
        ASSERT_TRUE(back->restoreAttributes(list));
        EXPECT_EQ(summary(back), summary(original));
        back->releaseRef();
        original->releaseRef();
    }
}

TEST(KindFilterStorage, MissingKeysKeepWhatTheFilterWasMadeWith)
{
    FAttributes onlySounds;
    onlySounds.setInt("sounds", 1);
    CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::LoopSoundFilter");
    ASSERT_NE(made, nullptr);
    auto* loops = static_cast<LoopSoundFilter*>(made);
    LoopSoundFilter loopsOnly(1, 0, 0);
    EXPECT_EQ(summary(loops), summary(&loopsOnly)) << "made by name: loops";
    // The list holds one key, so the flags go from 1, 0, 0 to 1, 1, 0.
    loops->restoreAttributes(onlySounds);
    EXPECT_EQ(loops->loops, 1);
    EXPECT_EQ(loops->sounds, 1);
    EXPECT_EQ(loops->audio, 0);
    loops->releaseRef();

    // Any number but 0 is a set flag.
    FAttributes odd;
    // Zero is stored explicitly for the other key, which covers a key that is present but clear.
    odd.setInt("audio", 7);
    odd.setInt("instruments", 0);
    made = FClassRegistry::instance()->createInstance("WzMedia::AudioInstrumentsFilter");
    ASSERT_NE(made, nullptr);
    auto* presets = static_cast<AudioInstrumentsFilter*>(made);
    EXPECT_EQ(presets->countFilters(), 0) << "made by name: no condition";
    presets->restoreAttributes(odd);
    EXPECT_EQ(presets->audio, 1);
    EXPECT_EQ(presets->instruments, 0);
    EXPECT_EQ(summary(presets), "(1: [MediaType 0 TrackPreset|Audio])");
    FAttributes written;
    presets->storeAttributes(written);
    // The 7 read above is written back as 1, because the field was already reduced to 0 or 1.
    // Starting at -1 keeps an untouched variable from looking like a flag.
    int32 stored = -1;
    EXPECT_TRUE(written.getInt("audio", stored));
    EXPECT_EQ(stored, 1);
    presets->releaseRef();
}

TEST(KindFilterClasses, MadeByNameAndCopiedWithTheirFields)
{
    for (const char* name : {"WzMedia::RatingFilter", "WzMedia::LoopSoundFilter", "WzMedia::AudioInstrumentsFilter"})
    {
        SCOPED_TRACE(name);
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), name);
        EXPECT_TRUE(made->isA("WzMedia::CompoundFilter"));
        // Called through the base class, clone() has to give the derived class and its conditions,
        // not a bare compound.
        CmObject* copy = made->clone();
        EXPECT_STREQ(copy->className(), name);
        EXPECT_EQ(summary(static_cast<CompoundFilter*>(copy)), summary(static_cast<CompoundFilter*>(made)));
        copy->releaseRef();
        made->releaseRef();
    }
    // Without an argument the filter acts like a minimum below 1 and has no condition.
    EXPECT_EQ(RatingFilter().countFilters(), 0);
    // These flags are the opposite of the 1, 0, 0 that creation by name gives, so each field shows
    // that clone() copied it and did not leave the default.
    LoopSoundFilter sounds(0, 1, 1);
    auto* copy = static_cast<LoopSoundFilter*>(sounds.clone());
    EXPECT_EQ(copy->loops, 0);
    EXPECT_EQ(copy->sounds, 1);
    EXPECT_EQ(copy->audio, 1);
    EXPECT_EQ(summary(copy), summary(&sounds));
    copy->releaseRef();
    AudioInstrumentsFilter presets(1, 0);
    auto* presetsCopy = static_cast<AudioInstrumentsFilter*>(presets.clone());
    EXPECT_EQ(presetsCopy->audio, 1);
    EXPECT_EQ(presetsCopy->instruments, 0);
    presetsCopy->releaseRef();
}

} // namespace
