/*
 * Exercises the track effect from single events up to a whole channel. Most tests set parameters
 * by tag, send an event and compare the text of what left, an empty list meaning that it was
 * dropped. The effect works with live copies of its parameters: setting a value or restoring a
 * stored form updates them, and automation changes them first while the visible value follows in
 * the idle pass. It also tracks sounding notes, so that a note-off matches the pitch its note-on
 * went out with. The remaining tests cover slot-dependent parameters, stored forms and the path
 * through inserts and sends.
 */
#include "midi/effects/builtin/trackparaeffect.h"

#include "../effecttesting.h"

#include "base/values/ustringlistvalue.h"
#include "gui/controller/ucontroller.h"
#include "midi/pcrescendo.h"
#include "transport/time/isignaturetrack.h"

#include <gtest/gtest.h>

using namespace EffectTesting;
using TFX = TrackParaEffect;

namespace
{

struct Setting
{
    int32 tag;
    int32 value;
};

// Settings are applied in the order of the list, which matters where one value limits another, as
// with the minimum and maximum of a range. A failed ASSERT leaves this helper but not the calling
// test.
void apply(TrackParaEffect& effect, std::initializer_list<Setting> settings)
{
    for (const Setting& each : settings)
    {
        UValue* value = effect.getParameterByTag(each.tag);
        ASSERT_NE(value, nullptr) << each.tag;
        value->setValue(each.value);
    }
}

// One event through the effect's processing, what left it (empty: dropped).
std::vector<std::string> through(EffectRig<TrackParaEffect>& rig, PMidiEvent* event, bool withTimes = false)
{
    // Earlier output is dropped first, so the result belongs to this event alone. The event is
    // used up: its reference is released here, and callers must not touch it afterwards.
    clear(*rig.capture);
    rig.effect->sendEvent(event);
    event->releaseRef();
    return textsOf(*rig.capture, withTimes);
}

} // namespace

TEST(TrackParaEffect, TransformsNotesByItsParameters)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Setting> settings;
        uint8 status, pitch, velocity;
        double time;
        std::vector<std::string> out;
    };
    // Pitches out of range move by octaves: 120 + 12 = 132 returns to 120, and 10 - 20 = -10 rises
    // to 2. A random pitch is cut off instead, so 2 - 5 gives 1. For the limit 60 to 72, 90 goes
    // down once to 78, is still too high and becomes the middle, 66 (hex 42), while 30 climbs by
    // octaves to 66. For 120 to 127, 10 climbs to 118, the next octave would pass 127, and the
    // middle 123 (hex 7B) is taken. Ten milliseconds are 9.6 ticks.
    const Case cases[] = {
        {"transpose past 127 folds back", {{TFX::kTranspose, 12}}, 0x90, 120, 100, 0.0, {"90 78 64@0"}},
        {"transpose below 0 rises by octaves", {{TFX::kTranspose, -20}}, 0x90, 10, 100, 0.0, {"90 02 64@0"}},
        {"random pitch below 0 gives 1",
         {{TFX::kRandom1Target, TFX::kRandomPitch}, {TFX::kRandom1Min, -5}, {TFX::kRandom1Max, -5}},
         0x90,
         2,
         100,
         0.0,
         {"90 01 64@0"}},
        {"random position +10 ms moves earlier",
         {{TFX::kRandom1Target, TFX::kRandomPosition}, {TFX::kRandom1Max, 10}, {TFX::kRandom1Min, 10}},
         0x90,
         60,
         100,
         960.0,
         {"90 3C 64@950.4"}},
        {"note limit folds down once, then to the middle",
         {{TFX::kRange1Target, TFX::kNoteLimit}, {TFX::kRange1Max, 72}, {TFX::kRange1Min, 60}},
         0x90,
         90,
         100,
         0.0,
         {"90 42 64@0"}},
        {"note limit raises by octaves",
         {{TFX::kRange1Target, TFX::kNoteLimit}, {TFX::kRange1Max, 72}, {TFX::kRange1Min, 60}},
         0x90,
         30,
         100,
         0.0,
         {"90 42 64@0"}},
        {"note limit stops below 127",
         {{TFX::kRange2Target, TFX::kNoteLimit}, {TFX::kRange2Max, 127}, {TFX::kRange2Min, 120}},
         0x90,
         10,
         100,
         0.0,
         {"90 7B 64@0"}},
        {"note filter drops note-offs too",
         {{TFX::kRange1Target, TFX::kNoteFilter}, {TFX::kRange1Max, 72}, {TFX::kRange1Min, 60}},
         0x80,
         50,
         0,
         0.0,
         {}},
        {"note filter keeps notes inside",
         {{TFX::kRange1Target, TFX::kNoteFilter}, {TFX::kRange1Max, 72}, {TFX::kRange1Min, 60}},
         0x90,
         65,
         100,
         0.0,
         {"90 41 64@0"}},
        {"velocity filter drops outside",
         {{TFX::kRange1Target, TFX::kVelocityFilter}, {TFX::kRange1Max, 90}},
         0x90,
         60,
         100,
         0.0,
         {}},
        {"velocity shift is limited", {{TFX::kVelocityShift, 100}}, 0x90, 60, 100, 0.0, {"90 3C 7F@0"}},
        {"note-offs keep their velocity", {{TFX::kVelocityShift, 100}}, 0x80, 60, 40, 0.0, {"80 3C 28@0"}},
        {"a delay of +10 ms moves later", {{TFX::kDelay, 10}}, 0xB0, 7, 100, 960.0, {"B0 07 64@969.6"}},
        {"a delay leaves what is due now", {{TFX::kDelay, 10}}, 0xB0, 7, 100, -1.0, {"B0 07 64@-1"}},
        {"a scale moves to its nearest note, the lower of two",
         {{TFX::kScale, 0}},
         0x90,
         61,
         100,
         0.0,
         {"90 3C 64@0"}},
        {"a scale on another root",
         {{TFX::kScale, 0}, {TFX::kScaleNote, 2}},
         0x90,
         61,
         100,
         0.0,
         {"90 3D 64@0"}},
    };
    // A new rig for each case keeps settings and tracked notes of one case out of the next; the
    // trace names the case when a comparison fails.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EffectRig<TrackParaEffect> rig;
        apply(*rig.effect, c.settings);
        EXPECT_EQ(through(rig, note(c.status, c.pitch, c.velocity, c.time), true), c.out);
    }
}

// A range below its maximum: the lowest draw gives the minimum, the highest
// the maximum, the middle one the centre, for each target.
TEST(TrackParaEffect, RandomRangesReachBothEnds)
{
    struct Case
    {
        const char* what;
        int32 target, minimum, maximum;
        std::vector<std::string> out; // for the draws 0, 16384 and 32767
    };
    // Pitch 60 with -10 to 10 gives 50, 60 and 70, hex 32, 3C and 46. For velocity 100 with -20 to
    // 5 the ends are 80 and 105; the centre of the range, -7.5, counts as -7 and gives 93, hex 5D.
    const Case cases[] = {
        {"pitch", TFX::kRandomPitch, -10, 10, {"90 32 64@960", "90 3C 64@960", "90 46 64@960"}},
        {"velocity", TFX::kRandomVelocity, -20, 5, {"90 3C 50@960", "90 3C 5D@960", "90 3C 69@960"}},
        // +10 ms moves earlier, as a positive amount does (see above).
        {"position", TFX::kRandomPosition, -10, 10, {"90 3C 64@969.6", "90 3C 64@960", "90 3C 64@950.4"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EffectRig<TrackParaEffect> rig;
        apply(
            *rig.effect,
            {{TFX::kRandom1Target, c.target}, {TFX::kRandom1Min, c.minimum}, {TFX::kRandom1Max, c.maximum}});
        // Minimum and maximum can hold each other back when set. These two checks make sure the
        // intended range is in force before the draws are judged.
        ASSERT_EQ(rig.effect->getParameterByTag(TFX::kRandom1Min)->getValue(), c.minimum);
        ASSERT_EQ(rig.effect->getParameterByTag(TFX::kRandom1Max)->getValue(), c.maximum);
        FixedRandom random;
        std::vector<std::string> out;
        // One draw is queued and one note sent in each pass, so the outputs line up with the draws
        // 0, 16384 and 32767. A dropped note would show as a shorter list.
        for (int32 draw : {0, 16384, 32767})
        {
            random.push(draw);
            for (const std::string& text : through(rig, MidiChannelTest::note(0x90, 60, 100, 960.0), true))
                out.push_back(text);
        }
        EXPECT_EQ(out, c.out);
    }
}

TEST(TrackParaEffect, RangesAndRatiosAtTheirEdges)
{
    EffectRig<TrackParaEffect> rig;
    // A minimum above the maximum (from a file or automation): the minimum wins.
    PMidiEvent event(0x90, 60, 30);
    // The return value tells whether the event is kept. Velocity 30 is below both bounds and is
    // raised to 100, although the maximum says 50.
    EXPECT_TRUE(rig.effect->applyRange(event, 100, 50, TFX::kVelocityLimit));
    EXPECT_EQ(event.getData2(), 100);
    PMidiEvent liveOff(0x80, 60, 0);
    // Velocity 0 lies outside 100 to 127, so the immediate flag on a note-off is what lets it
    // through. Without that exception the filter would leave the live note sounding.
    liveOff.setFlags(PMidiEvent::kImmediate);
    EXPECT_TRUE(rig.effect->applyRange(liveOff, 100, 127, TFX::kVelocityFilter))
        << "live note-offs always pass";

    // The ratio multiplies: 100 * 3 / 4 = 75, hex 4B. The length ratio below works the same way,
    // 480 * 1 / 2 = 240.
    rig.effect->getVelocityCompression().setFraction(3, 4);
    EXPECT_EQ(through(rig, MidiChannelTest::note(0x90, 60, 100, 0.0)),
              (std::vector<std::string>{"90 3C 4B"}));
    rig.effect->getLengthCompression().setFraction(1, 2);
    PMidiEvent* longNote = MidiChannelTest::note(0x90, 60, 100, 0.0);
    longNote->setLength(480.0);
    rig.effect->sendEvent(longNote);
    longNote->releaseRef();
    {
        std::lock_guard<std::mutex> guard(rig.capture->lock);
        EXPECT_EQ(rig.capture->events.back()->getLength(), 240.0);
    }

    // Typed ratios of large parts come down by tens.
    struct Typed
    {
        const char16* text;
        int32 numerator, denominator;
    };
    // Both parts are divided by ten together, so 200/300 becomes 20/30 and is not reduced further
    // to 2/3. 60/5 is small enough to stay. A numerator of 0 is raised to 1, since a ratio of 0
    // would wipe out what it scales.
    for (const Typed& t : {Typed{u"200/300", 20, 30}, Typed{u"60/5", 60, 5}, Typed{u"0/4", 1, 4}})
    {
        CompressionValue ratio;
        ratio.fromString(t.text);
        EXPECT_EQ(ratio.getNumerator(), t.numerator);
        EXPECT_EQ(ratio.getDenominator(), t.denominator);
    }
}

TEST(TrackParaEffect, SendsDropProgramChangesAndCrescendosAreConsumed)
{
    EffectRig<TrackParaEffect> insert;
    EXPECT_EQ(through(insert, MidiChannelTest::note(0xC0, 5, 0, 0.0)).size(), 1u);
    // This rig holds the effect in a send slot, the first one in an insert. The same program
    // change passes there and is dropped here.
    EffectRig<TrackParaEffect> send(1, false);
    send.channel->setSendChannel(1, 4);
    EXPECT_TRUE(through(send, MidiChannelTest::note(0xC0, 5, 0, 0.0)).empty());
    EXPECT_EQ(through(send, MidiChannelTest::note(0x90, 60, 100, 0.0)),
              (std::vector<std::string>{"94 3C 64"}))
        << "a send puts its events onto the send's channel";

    // The crescendo only changes state inside the effect: later note-ons are scaled by it, here
    // from 100 to 50, hex 32.
    auto* crescendo = new PCrescendo(0, 50);
    crescendo->setTime(0.0);
    EXPECT_TRUE(through(insert, crescendo).empty()) << "never sent";
    EXPECT_EQ(through(insert, MidiChannelTest::note(0x90, 60, 100, 960.0)),
              (std::vector<std::string>{"90 3C 32"}));
    // Velocity 0 must be left out of the scaling; raised to 1 or more, the event would start a
    // note instead of ending it.
    EXPECT_EQ(through(insert, MidiChannelTest::note(0x90, 60, 0, 960.0)),
              (std::vector<std::string>{"90 3C 00"}))
        << "a note-off written as a note-on keeps velocity 0";
    insert.effect->locate(Veltraxon::BarBeatPosition{});
    EXPECT_EQ(through(insert, MidiChannelTest::note(0x90, 60, 100, 960.0)),
              (std::vector<std::string>{"90 3C 64"}))
        << "a locate ends the crescendo";
}

TEST(TrackParaEffect, HeldLiveNotesEndBeforeTheirMappingChanges)
{
    struct Case
    {
        int32 tag;
        int32 value;
        bool ends;
    };
    for (const Case& c :
         {Case{TFX::kTranspose, 5, true}, Case{TFX::kScale, 0, true}, Case{TFX::kScaleNote, 3, true},
          Case{TFX::kChannelizer, 4, true}, Case{TFX::kVelocityShift, 5, false}})
    {
        SCOPED_TRACE(c.tag);
        EffectRig<TrackParaEffect> rig;
        // Key 62 is pressed and released again, so 60 is the one note still tracked when the
        // parameter changes. An end for 62 in the output would mean that its note-off was not
        // counted.
        through(rig, live(0x92, 60, 100));
        through(rig, live(0x92, 62, 100));
        through(rig, live(0x82, 62, 0));
        clear(*rig.capture);
        rig.effect->getParameterByTag(c.tag)->setValue(c.value);
        // The end is a note-on of velocity 0 on the note's own channel, sent while the value is
        // being set. It has to go out under the old mapping, as the later key release would be
        // mapped to another pitch or channel. A velocity shift alters neither, so the note stays
        // tracked.
        EXPECT_EQ(textsOf(*rig.capture),
                  c.ends ? std::vector<std::string>{"92 3C 00"} : std::vector<std::string>{});
        EXPECT_EQ(rig.effect->getNoteTracker().countSounding(), c.ends ? 0 : 1);
    }
}

TEST(TrackParaEffect, ASendHearsLiveInputAsPlayedNotAsTheInsertsChangedIt)
{
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* mainOut = new Capture;
    auto* sendOut = new Capture;
    channel->getOutputPort()->connect(mainOut->input);
    channel->getSendPort(0)->connect(sendOut->input);
    // The test never fills insert 0 itself, yet finds an effect there further down: the channel
    // brings its own instance.
    channel->update();
    channel->setSend(0, new TrackParaEffect);
    channel->setSendOn(0, true);
    channel->activate();
    // Transposing the insert by 12 makes the two paths distinguishable: the main output gets 72
    // (hex 48), while the send still gets the played 60 (hex 3C).
    channel->getInsert(0)->getEffectDevice()->getParameterByTag(TFX::kTranspose)->setValue(12);
    PMidiEvent* keys = live(0x90, 60, 100);
    channel->onMidiEvent(0, keys);
    keys->releaseRef();
    // The channel's stages put out through the outputs' sender thread.
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    // The texts can be compared only after the wait above; the sender thread might otherwise still
    // be delivering.
    EXPECT_EQ(textsOf(*mainOut), (std::vector<std::string>{"90 48 64"}));
    EXPECT_EQ(textsOf(*sendOut), (std::vector<std::string>{"90 3C 64"}));
    // The channel is stopped and its ports are disconnected before anything is released, so no
    // port is left connected to a capture that is gone.
    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->getSendPort(0)->disconnectAll();
    channel->releaseRef();
    mainOut->releaseRef();
    sendOut->releaseRef();
}

TEST(TrackParaEffect, TheChannelsOwnInstance)
{
    // The slot decides which parameters are registered: slot 0 has 14, another insert adds scale,
    // key and delay for 17, and a send adds the channelizer at the end, index 17, for 18.
    EffectRig<TrackParaEffect> builtIn(0);
    EffectRig<TrackParaEffect> other(2);
    EffectRig<TrackParaEffect> send(1, false);
    EXPECT_EQ(builtIn.effect->countRegisteredParameters(), 14) << "no scale, key or delay lanes";
    EXPECT_EQ(other.effect->countRegisteredParameters(), 17);
    EXPECT_EQ(send.effect->countRegisteredParameters(), 18);
    EXPECT_EQ(send.effect->tagForIndex(17), TFX::kChannelizer);
    EXPECT_EQ(other.effect->tagForIndex(0), TFX::kTranspose);
    EXPECT_EQ(other.effect->tagForIndex(2), TFX::kRandom1Target);

    Veltraxon::String name;
    ASSERT_TRUE(builtIn.effect->getParameterName(TFX::kTranspose, name));
    EXPECT_EQ(std::string(name.text8()), "Transpose");
    // Slot 0 gets no suffix and insert 2 is called "Ins 2", whereas sends are counted from one in
    // the name, so send slot 1 reads "Snd 2".
    ASSERT_TRUE(other.effect->getParameterName(TFX::kTranspose, name));
    EXPECT_EQ(std::string(name.text8()), "Transpose Ins 2");
    ASSERT_TRUE(send.effect->getParameterName(TFX::kDelay, name));
    EXPECT_EQ(std::string(name.text8()), "Delay Snd 2");
    EXPECT_FALSE(other.effect->getParameterName(TFX::kLengthCompression, name));

    // The channel shows through this parameter whether its own effect is doing something. It must
    // agree with the effect's state after each change, both when a setting is switched on and when
    // it returns to neutral.
    UValue* inUse = builtIn.channel->getParameterByTag(PMidiChannel::kTrackFxInUseTag);
    for (auto [tag, value] :
         {std::pair{TFX::kTranspose, 3}, std::pair{TFX::kTranspose, 0}, std::pair{TFX::kRange2Target, 1},
          std::pair{TFX::kRange2Target, 0}, std::pair{TFX::kScale, 4}})
    {
        builtIn.effect->getParameterByTag(tag)->setValue(value);
        EXPECT_EQ(inUse->getValue(), builtIn.effect->getEffectState()) << tag << "=" << value;
    }
    // The loop only compares two readings with each other. This pins the result to 1, with the
    // scale set last and still active.
    EXPECT_EQ(inUse->getValue(), 1);
    EXPECT_TRUE(builtIn.effect->hasProperty("isSend") == false);
    EXPECT_TRUE(send.effect->hasProperty("isSend"));
}

TEST(TrackParaEffect, AutomationChangesTheLiveCopyTheValueFollowsInTheIdlePass)
{
    EffectRig<TrackParaEffect> rig;
    // Transpose spans -127 to 127, which is 254 steps, so 139/254 stands for 139 - 127 = 12.
    PParamEvent* transpose = new PParamEvent(0, TFX::kTranspose, -1.0, 139.0f / 254.0f);
    EXPECT_TRUE(rig.effect->applyParameterEvent(transpose));
    transpose->releaseRef();
    EXPECT_EQ(rig.effect->getLiveTranspose(), 12);
    EXPECT_EQ(rig.effect->getParameterByTag(TFX::kTranspose)->getValue(), 0) << "the value shows the setting";

    PParamEvent* scale = new PParamEvent(0, TFX::kScale, -1.0, 0.0f);
    rig.effect->applyParameterEvent(scale);
    scale->releaseRef();
    EXPECT_EQ(rig.effect->getLiveScale(), 0);
    EXPECT_NE(rig.effect->getScale().getValue(), 0);
    UController::instance().idle();
    EXPECT_EQ(rig.effect->getScale().getValue(), 0) << "shown after the idle pass";
    EXPECT_EQ(rig.effect->getLiveScale(), 0);

    // Not its tag: the base's slot switches.
    PParamEvent* off = new PParamEvent(0, PMidiEffectBase::kInsertOnTag + 1, -1.0, 0.0f);
    // The effect passes on a tag it does not own, and the value 0 switches off insert 1, the slot
    // this rig uses.
    EXPECT_TRUE(rig.effect->applyParameterEvent(off));
    off->releaseRef();
    EXPECT_FALSE(rig.channel->isInsertOn(1));
}

TEST(TrackParaEffect, StoredFormsRoundTrip)
{
    EffectRig<TrackParaEffect> rig;
    // The values differ from one another and include negative ones, so that a swapped field or a
    // lost sign shows up in the stored text.
    apply(*rig.effect, {{TFX::kTranspose, -7},
                        {TFX::kVelocityShift, 9},
                        {TFX::kDelay, -20},
                        {TFX::kRandom1Target, TFX::kRandomLength},
                        {TFX::kRandom1Max, 300},
                        {TFX::kRandom1Min, -200},
                        {TFX::kRange2Target, TFX::kNoteFilter},
                        {TFX::kRange2Max, 80},
                        {TFX::kRange2Min, 40},
                        {TFX::kScale, 5},
                        {TFX::kScaleNote, 7},
                        {TFX::kChannelizer, 9}});
    rig.effect->getLengthCompression().setFraction(3, 2);

    TrackParaEffect* fromAttributes = throughAttributes(*rig.effect);
    EXPECT_EQ(storedText(*fromAttributes), storedText(*rig.effect));
    EXPECT_EQ(fromAttributes->getLiveTranspose(), -7) << "live copies follow the restored values";
    fromAttributes->releaseRef();

    CmObject* read = throughArchive(*rig.effect);
    ASSERT_NE(read, nullptr);
    // The archive returns a base pointer. The type is asserted first because the static_cast below
    // does not check it.
    ASSERT_TRUE(read->isA("TrackParaEffect"));
    auto* fromBinary = static_cast<TrackParaEffect*>(read);
    EXPECT_EQ(storedText(*fromBinary), storedText(*rig.effect));
    EXPECT_EQ(fromBinary->getLiveScale(), 5);
    EXPECT_EQ(fromBinary->getLiveDelay(), -20);
    fromBinary->releaseRef();
}

TEST(TrackParaEffect, OlderBinaryFormsAndDamagedRatios)
{
    EffectRig<TrackParaEffect> rig;
    // The scale is set in the written effect so that a reader taking it over by mistake would be
    // noticed at the end.
    rig.effect->getParameterByTag(TFX::kScale)->setValue(3);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(rig.effect->writeBinary(writer));
    }
    // The last 24 words: 18 fields, then scale and key (three words each).
    const int64 fields = stream.getSize() - 24 * 4;
    // Fields are counted from 1 and take four bytes each, so field 4 lies 12 bytes after the start
    // of the block. Patching moves the stream position, which is why the stream is rewound before
    // reading.
    auto patch = [&](int32 field, int32 word)
    {
        stream.seek(fields + (field - 1) * 4, 0);
        stream.writeInt32(word);
    };
    patch(4, 3);       // an older ratio word: the denominator alone
    patch(5, 0x50000); // a denominator of 0
    stream.rewind();
    auto* read = new TrackParaEffect;
    {
        // Read outside an object record: version 0, so no scale fields.
        FNewArchive reader(&stream, false);
        ASSERT_EQ(reader.getVersion(), 0);
        EXPECT_TRUE(read->readBinary(reader));
    }
    // A ratio word holds the numerator in its upper 16 bits and the denominator in its lower 16.
    // The word 3 thus has the numerator 0, which is read as 1, giving 1/3; 0x50000 is 5 over 0 and
    // becomes 5/1.
    EXPECT_EQ(read->getLengthCompression().getNumerator(), 1);
    EXPECT_EQ(read->getLengthCompression().getDenominator(), 3);
    EXPECT_EQ(read->getVelocityCompression().getNumerator(), 5);
    EXPECT_EQ(read->getVelocityCompression().getDenominator(), 1) << "validated: no division by 0";
    EXPECT_EQ(read->getScale().getValue(), read->getScale().getNoScaleIndex()) << "the scale stays as it was";
    std::string name = Veltraxon::String(read->getTitleString()).text8();
    EXPECT_EQ(name, "Track FX");
    read->releaseRef();
}

// A note-off ends the note its note-on started, even when the settings that
// chose that note's pitch changed in between; otherwise the note would hang.
TEST(TrackParaEffect, ANoteOffEndsThePitchItsNoteOnWentOutWith)
{
    EffectRig<TrackParaEffect> rig;
    // The maximum first: a minimum above the maximum would be held to it.
    apply(*rig.effect, {{TFX::kRandom1Target, TFX::kRandomPitch}, {TFX::kRandom1Max, 3}, {TFX::kRandom1Min, 3}});
    // With minimum and maximum equal, the random amount is fixed: 60 + 3 = 63, hex 3F. Under the
    // second setting the same key would give 67, hex 43.
    EXPECT_EQ(through(rig, MidiChannelTest::note(0x91, 60, 100, 0.0)), std::vector<std::string>{"91 3F 64"});
    apply(*rig.effect, {{TFX::kRandom1Max, 7}, {TFX::kRandom1Min, 7}});
    EXPECT_EQ(through(rig, MidiChannelTest::note(0x81, 60, 0, 10.0)), std::vector<std::string>{"81 3F 00"});
    // The note-off removes the entry as well as using it. A leftover entry would keep counting the
    // pitch as sounding.
    EXPECT_EQ(rig.effect->getNoteTracker().countSounding(), 0);
    // The next note-on of that pitch takes the settings as they are now.
    EXPECT_EQ(through(rig, MidiChannelTest::note(0x91, 60, 100, 20.0)), std::vector<std::string>{"91 43 64"});
}
