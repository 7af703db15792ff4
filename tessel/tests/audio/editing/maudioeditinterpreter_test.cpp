// The audio edit methods: the command table with its answers, the transpose
// window, the root key once per clip, collecting the events of a command
// (locks, ranges, the first context), stepping values as one undo step, what
// the kind accepts, the room a crossfaded event takes, and the media
// attributes a track is handed.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mregionmarker.h"
#include "audio/events/paudiomusicalcommands.h"
#include "audio/events/pregionclip.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/media/pattributes.h"
#include "audio/media/fcategorytree.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/actions/gaction.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/ustringlistvalue.h"
#include "transport/time/ttime.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/mcommandpreparer.h"
#include "audio/pool/ppool.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AudioCommandTesting;

namespace
{

// Checks how MAudioEditMethods answers edit commands once MAudioEditInterpreter is installed as
// its operations. A test puts events, and where needed a range, into the stub edit unit, sends a
// command or calls one of the two classes directly, then reads the outcome from the events, the
// prepared commands or the undo history. The installed operations, the attributes handler, the
// preference manager and the colour settings are shared by the whole process, so whatever is
// swapped in has to be put back. For the operations TearDown does this, which lets a test set them
// to null and simply end.
class AudioEditInterpreterTest : public AudioCommandFixture
{
protected:
    // The base goes first, because root and context are read from it right after and handed to the
    // edit unit.
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        unit.root = root;
        unit.firstContext = context;
    }
    // Puts back the operations found in SetUp, also after a test that ended with none installed,
    // and does so before the base takes its own objects down.
    void TearDown() override
    {
        MAudioEditMethods::setOperations(previous);
        AudioCommandFixture::TearDown();
    }
    // Sends one command by its category and name to the fixture's unit and hands back the raw
    // answer. The action lives on the stack, so it is valid for the length of the call and needs
    // no releaseRef.
    int32 interpret(const char* category, const char* name, bool checkOnly)
    {
        GAction action(category, name);
        return MAudioEditMethods::getInstance().interpretCommand(&unit, &action, checkOnly);
    }

    ModelTesting::TestEditUnit unit;
    // What setOperations returned in SetUp; null if nothing was installed before.
    MAudioEditOperations* previous = nullptr;
};

TEST_F(AudioEditInterpreterTest, TheCommandTableAnswers)
{
    MAudioEvent* audio = event(1.0, 2.0);
    unit.selected = {audio};
    struct Case
    {
        const char* category;
        const char* name;
        // The answers to a check and to a real run are listed separately because they can differ:
        // "Quantize" checks as 1 but runs as 0, and the unknown process checks as -1 but runs as
        // 0. In the other rows they agree.
        int32 check;
        int32 run;
    };
    const Case cases[] = {
        {"Audio", "Update Origin", -1, -1},
        {"Audio", "Stretch to Project Tempo", -1, -1},
        {"Audio", "Close Gaps", -1, -1},
        {"Audio", "Open Process History", 1, 1},
        {"Audio", "Sync Point To Cursor", 1, 1},
        {"Audio", "Dissolve Part", 0, 0},
        {"Audio", "Events to Part", 0, 0},
        {"Audio", "Strip Silence", -1, -1},
        {"Audio", "Events+Regions from Detect Silence", -1, -1},
        {"Audio", "Increment Event Volume", 1, 1},
        {"Audio", "Decrement Fade Out Length", 1, 1},
        {"Hitpoints", "Create Audio Slices from Hitpoints", -1, -1},
        {"Hitpoints", "Create Markers from Hitpoints", -1, -1},
        {"Hitpoints", "Something Else", 0, 0},
        {"MIDI", "Quantize", 1, 0},
        {"MIDI", "Legato", 0, 0},
        // Names the table does not list go to the offline processes.
        {"Audio", "Normalize", 0, 0},
        {"Audio Realtime Processing", "Reverse", 0, 0},
        {"Process", "No Such Process", -1, 0},
        // Exact, case-sensitive names.
        {"audio", "Open Process History", 0, 0},
        {"Audio", "open process history", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.category) + " / " + c.name);
        // The check comes before the run, so its answer is taken before this row's command can
        // change anything. All rows work on the same event, so a run such as the volume step stays
        // in effect for the rows after it.
        EXPECT_EQ(interpret(c.category, c.name, true), c.check);
        EXPECT_EQ(interpret(c.category, c.name, false), c.run);
    }

    // Stepping refuses a selection that does not start with an audio event.
    unit.selected.clear();
    // The same check gave 1 in the table with the event selected, so the -1 here comes from the
    // empty selection.
    EXPECT_EQ(interpret("Audio", "Increment Event Volume", true), -1);

    // Without the audio layer's operations the kind answers as the base.
    MAudioEditMethods::setOperations(nullptr);
    // This command answered 1 in the table; with no operations behind the kind it falls to 0.
    // TearDown installs the earlier operations again.
    EXPECT_EQ(interpret("Audio", "Open Process History", false), 0);
}

// The semitone argument is a target, not a step. The event starts at 212 cents, and -24 must give
// -2400 + 12 = -2388 cents, a factor of about 0.2517. Adding to the old two semitones would give
// -2188 instead. The 12 cents survive because they are no whole semitone.
TEST_F(AudioEditInterpreterTest, TransposeStaysInTwoOctavesAndKeepsTheCents)
{
    MAudioEvent* audio = event(0.0, 1.0);
    // Two semitones and twelve cents.
    audio->setPitchFactor(std::pow(2.0, 212.0 / 1200.0));
    bool outOfRange = false;
    // 25 is one semitone beyond two octaves: no command is made, and the flag tells the caller
    // that the range was the reason for the null.
    EXPECT_EQ(MAudioEditMethods::getInstance().createTransposeCommand(audio, node, 25, outOfRange), nullptr);
    EXPECT_TRUE(outOfRange);

    // The first call left the flag true. It is cleared so that the check below does not depend on
    // the second call writing it.
    outOfRange = false;
    MCommand* down = MAudioEditMethods::getInstance().createTransposeCommand(audio, node, -24, outOfRange);
    ASSERT_NE(down, nullptr);
    EXPECT_FALSE(outOfRange);
    EXPECT_TRUE(down->isTypeOf("PAudioPitchCommand"));
    MCommand::perform(down);
    EXPECT_NEAR(audio->getPitchFactor(), std::pow(2.0, (-2400.0 + 12.0) / 1200.0), 1e-9);
    down->releaseRef();
}

// Two events play the same clip and the root key belongs to the clip, so the second request must
// succeed without adding a command: two calls, one command in the macro.
TEST_F(AudioEditInterpreterTest, RootKeyIsPreparedOncePerClip)
{
    MAudioEvent* first = event(0.0, 1.0);
    MAudioEvent* second = event(2.0, 1.0);
    clip->setRootKey(3);
    MCommandPreparer preparer(root, nullptr, false);
    EXPECT_TRUE(MAudioEditMethods::getInstance().setRootKey(&preparer, first, context, 7));
    EXPECT_TRUE(MAudioEditMethods::getInstance().setRootKey(&preparer, second, context, 7));
    ASSERT_NE(preparer.getMacro(), nullptr);
    EXPECT_EQ(preparer.getMacro()->countCommands(), 1);

    // The commands above were prepared but not performed, so the clip's key is still 3. Asking for
    // 3 again counts as success and leaves the preparer empty.
    MCommandPreparer same(root, nullptr, false);
    EXPECT_TRUE(MAudioEditMethods::getInstance().setRootKey(&same, first, context, 3));
    EXPECT_TRUE(same.isEmpty());
}

// The range runs from 2 to 5. The first event covers 0 to 2 and the fourth 5 to 6, so both share
// just a border with it and drop out. The second, from 2.5 to 3.5, lies inside and is the one that
// remains.
TEST_F(AudioEditInterpreterTest, CollectingSkipsLockedEventsAndOnesOnlyTouchingTheRange)
{
    MAudioEvent* before = event(0.0, 2.0);  // ends where the range starts
    MAudioEvent* inside = event(2.5, 1.0);
    MAudioEvent* locked = event(3.0, 1.0);
    locked->setLockFlag(MEvent::kLocked, true);
    MAudioEvent* after = event(5.0, 1.0);   // starts where the range ends
    // An audio event without a clip, to be left out whether or not there is a range.
    auto* noClip = new MAudioEvent;
    made.push_back(noClip);
    unit.selected = {before, inside, locked, after, noClip};
    unit.hasRange = true;
    unit.rangeStart = 2.0;
    unit.rangeEnd = 5.0;

    MAudioEditInterpreter::Candidates found;
    ASSERT_TRUE(MAudioEditInterpreter::collectAudioEvents(&unit, found, false, 0));
    ASSERT_EQ(found.pairs.size(), 1u);
    EXPECT_EQ(found.pairs[0].first, inside);
    // Each event is paired with its context, here the one SetUp stored as the unit's first
    // context.
    EXPECT_EQ(found.pairs[0].second, context);
    EXPECT_TRUE(found.hasRange);

    // Without a range every unlocked audio event with a clip; the first only on request.
    unit.hasRange = false;
    MAudioEditInterpreter::Candidates all;
    ASSERT_TRUE(MAudioEditInterpreter::collectAudioEvents(&unit, all, false, 0));
    // Five are selected; the locked one and the one without a clip drop out, which leaves the two
    // border events and the inner one.
    EXPECT_EQ(all.pairs.size(), 3u);
    MAudioEditInterpreter::Candidates one;
    // With the third argument true, collecting ends with one event although three would qualify.
    ASSERT_TRUE(MAudioEditInterpreter::collectAudioEvents(&unit, one, true, 0));
    EXPECT_EQ(one.pairs.size(), 1u);

    // A selection of another kind, when events are required.
    unit.selectionKind = MEditUnit::kNoSelection;
    MAudioEditInterpreter::Candidates none;
    EXPECT_FALSE(MAudioEditInterpreter::collectAudioEvents(&unit, none,
                                                           false, MAudioEditInterpreter::kEventSelectionOnly));
}

TEST_F(AudioEditInterpreterTest, SteppingAValueOfSeveralEventsIsOneUndoStep)
{
    MAudioEvent* first = event(0.0, 1.0);
    MAudioEvent* second = event(2.0, 1.0);
    second->setVolume(0.5f);
    unit.selected = {first, second};
    GActionProcessor* history = MCommand::historyOf(root);
    ASSERT_NE(history, nullptr);
    // Emptied first, so that the failing second undo below proves the command left a single step,
    // with nothing older underneath.
    history->clear();

    EXPECT_EQ(interpret("Audio", "Increment Event Volume", false), 1);
    // Ten steps of 0.1 dB.
    EXPECT_NEAR(first->getVolume(), std::pow(10.0, 1.0 / 20.0), 1e-3);
    EXPECT_NEAR(second->getVolume(), 0.5 * std::pow(10.0, 1.0 / 20.0), 1e-3);
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(first->getVolume(), 1.0, 1e-6);
    EXPECT_NEAR(second->getVolume(), 0.5, 1e-6);
    EXPECT_FALSE(history->undo()) << "one step";
    history->clear();
}

// With no clip to take a time domain from, an event is measured in frames of the project's sample
// rate. An event with a clip gets the base class's answer.
TEST_F(AudioEditInterpreterTest, DomainOfAnEventWithoutClipAndEditableContent)
{
    auto* bare = new MAudioEvent;
    made.push_back(bare);
    const TTimeDomain& frames = MAudioEditMethods::getInstance().getEventDomain(context, bare);
    EXPECT_EQ(frames.getType(), TTimeDomain::kSamples);
    // One unit is one frame: at 44100 Hz, for example, the period would be 1/44100 s and the
    // product 1.
    EXPECT_NEAR(frames.getPeriod() * root->getSampleRate(), 1.0, 1e-9);
    MAudioEvent* audio = event(0.0, 1.0);
    // The qualified name calls the base class's version directly. Addresses are compared, so both
    // must return the very same domain object, not just an equal one.
    EXPECT_EQ(&MAudioEditMethods::getInstance().getEventDomain(context, audio),
              &MAudioEditMethods::getInstance().MEditMethods::getEventDomain(context, audio));

    // A clip without its media is no editable content.
    EXPECT_FALSE(clip->isAvailable());
    EXPECT_FALSE(MAudioEditMethods::getInstance().hasEditableContent(audio));
    EXPECT_FALSE(MAudioEditMethods::getInstance().hasEditableContent(bare));
}

// Registers into a manager made for this test, so the entries can be looked up without touching
// the one in use.
TEST_F(AudioEditInterpreterTest, ThePreferencesAreRegisteredWithTheManager)
{
    auto* manager = new GPreferenceManager;
    GPreferenceManager* before = GPreferenceManager::instance();
    GPreferenceManager::setInstance(manager);
    EXPECT_TRUE(MAudioEditInterpreter::registerPreferences());
    // The earlier manager goes back before the first ASSERT, since a failing ASSERT leaves the
    // test at once. The lookups below use the local pointer.
    GPreferenceManager::setInstance(before);
    // A path names the nested groups and then the entry; the null marks its end.
    const char16* choicePath[] = {u"Editing", u"Audio", u"On Processing Shared Clips", nullptr};
    GPreference* choice = manager->findPreference(choicePath);
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(choice->isA("GPreferenceValue"));
    // The casts are unchecked. The isA test above covers the outer one; the inner one relies on
    // this preference holding a string list.
    auto* list = static_cast<UStringListValue*>(static_cast<GPreferenceValue*>(choice)->getValue());
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(std::u16string(list->getString(1)), u"Assume New Versions");
    const char16* previewPath[] = {u"Transport", u"Playback Toggle triggers Local Preview", nullptr};
    EXPECT_NE(manager->findPreference(previewPath), nullptr);
    MAudioEditInterpreter::setNewVersionMode(2);
    EXPECT_EQ(MAudioEditInterpreter::getNewVersionMode(), 2);
    // The mode is set through a static function and would outlast the test, so it is left at 0.
    MAudioEditInterpreter::setNewVersionMode(0);
    manager->releaseRef();
}

} // namespace

namespace
{

// What the handler below was last given, and how often it ran. The pointers are kept for
// comparison and hold no reference.
struct AudioEditAttributesRecord
{
    MAudioTrackEvent* track = nullptr;
    WzMedia::IAttributes* attributes = nullptr;
    int32 calls = 0;
};

// The handler is a plain function without access to the fixture, so it and the test meet in this
// one static record.
AudioEditAttributesRecord& audioEditAttributesRecord()
{
    static AudioEditAttributesRecord record;
    return record;
}

// A later call overwrites the track and attributes of an earlier one; the count alone shows that
// there were several.
void recordAudioEditAttributes(MAudioTrackEvent* track, WzMedia::IAttributes* attributes)
{
    AudioEditAttributesRecord& record = audioEditAttributesRecord();
    record.track = track;
    record.attributes = attributes;
    ++record.calls;
}

// Asks canAccept about each kind of object, with and without the audio operations. The .wav path
// is accepted with them and refused without, while a clip is accepted either way. A null object
// must be refused too.
TEST_F(AudioEditInterpreterTest, TheKindTakesWhatTheAudioTrackConstructorTakes)
{
    MAudioEvent* audio = event(0.0, 1.0);
    auto* marker = new MRegionMarker(u"Verse");
    auto* region = new PRegionClip(clip, marker);
    marker->releaseRef();
    PAudioClip* pooled = sizedClip(48000.0f, 4800);
    ASSERT_NE(PPool::of(root), nullptr);
    ASSERT_NE(PPool::of(root)->insertMedium(pooled), nullptr);
    // Neither path exists on disk, so the answer has to come from the path itself and not from the
    // file's contents.
    auto* wave = new FNPath(FNPath::fromNative("/nonexistent/drop.wav", FPath::kFile));
    auto* text = new FNPath(FNPath::fromNative("/nonexistent/notes.txt", FPath::kFile));
    struct Case
    {
        const char* what;
        CmObject* object;
        bool installed;
        bool accepted;
    };
    const Case cases[] = {
        {"clip", clip, true, true},
        // Clips are dragged from the pool that holds them.
        {"clip of the project's pool", pooled, true, true},
        {"region of a clip", region, true, true},
        {"audio event", audio, true, true},
        {"path of an audio file", wave, true, true},
        {"path of another file", text, true, false},
        {"a node", node, true, false},
        {"nothing", nullptr, true, false},
        // The model alone knows no audio file types.
        {"path of an audio file, no audio layer", wave, false, false},
        {"clip, no audio layer", clip, false, true},
    };
    // Audio file paths convert to clips through the converter filters the
    // start-up registers; run alone, nothing else has run them.
    FInitializer::runAll();
    MEditMethods& kind = MAudioEditMethods::getInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set anew for each row, since rows differ in it. The last rows leave null behind, which
        // TearDown replaces.
        MAudioEditMethods::setOperations(c.installed ? &MAudioEditInterpreter::getInstance() : nullptr);
        EXPECT_EQ(kind.canAccept((+c.object), context), c.accepted);
    }
    region->releaseRef();
    // Taken out of the pool while the test still holds its reference, which is given up on the
    // next line.
    PPool::of(root)->removeFromTree(pooled);
    pooled->releaseRef();
    wave->releaseRef();
    text->releaseRef();
}

// The left event covers 0 to 2 and its partner starts at 1.5. Placed together, the left one counts
// as 1.5 - 0 = 1.5 long; without the partner in the set it keeps its full 2.0.
TEST_F(AudioEditInterpreterTest, ACrossfadedEventPlacedWithItsRightPartnerTakesTheRoomUpToIt)
{
    MAudioEvent* left = event(0.0, 2.0);
    MAudioEvent* right = event(1.5, 2.0);
    MAudioEvent* single = event(5.0, 1.0);
    left->setCrossfadePartner(right);
    ASSERT_EQ(left->getNextPartner(), right);
    CmLinkedList both;
    both.add(left);
    both.add(right);
    CmLinkedList leftOnly;
    leftOnly.add(left);
    struct Case
    {
        const char* what;
        MEvent* event;
        // The events being placed together; null when there is no such set, which then counts like
        // a set without the partner.
        const CmContainer* placed;
        double length;
    };
    const Case cases[] = {
        {"left with its partner", left, &both, 1.5},
        {"left without its partner", left, &leftOnly, 2.0},
        {"left, no set", left, nullptr, 2.0},
        // The right one has no partner on its right.
        {"right with its partner", right, &both, 2.0},
        {"uncrossfaded", single, &both, 1.0},
    };
    MEditMethods& kind = MAudioEditMethods::getInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(kind.getLengthInContext(context, c.event, c.placed), c.length, 1e-12);
    }
    // Undoes the link before the fixture clears its events away.
    left->setCrossfadePartner(nullptr);
}

// Applying a clip to a track must pass the media attributes of the clip's file to the installed
// handler, once per call, and stay silent when track, clip or file is lacking.
TEST_F(AudioEditInterpreterTest, AnAudioTrackIsHandedTheMediaAttributesOfTheClipsFile)
{
    AudioEditAttributesRecord& record = audioEditAttributesRecord();
    // The record is static and keeps its values between tests and repeated runs, so the count has
    // to start from zero here.
    record = {};
    MAudioTrackEvent::MediaAttributesHandler before =
        MAudioTrackEvent::setMediaAttributesHandler(&recordAudioEditAttributes);
    auto* track = new MAudioTrackEvent;
    MEditMethods& kind = MAudioEditMethods::getInstance();

    kind.applyClipToTrack(track, clip);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.track, track);
    ASSERT_NE(clip->getAudioFile(), nullptr);
    // The handler receives the file's own info object, not a copy: the pointers are equal.
    EXPECT_EQ(record.attributes, clip->getAudioFile()->getInfo());

    // No clip, no audio track, or a clip without a file: nothing.
    kind.applyClipToTrack(track, node);
    kind.applyClipToTrack(track, nullptr);
    kind.applyClipToTrack(nullptr, clip);
    auto* bare = new PAudioClip;
    kind.applyClipToTrack(track, bare);
    bare->releaseRef();
    // Without the audio layer the base does nothing either.
    MAudioEditMethods::setOperations(nullptr);
    // The same track and clip as in the first call, which did reach the handler, so the missing
    // operations make the difference.
    kind.applyClipToTrack(track, clip);
    EXPECT_EQ(record.calls, 1);

    track->releaseRef();
    MAudioTrackEvent::setMediaAttributesHandler(before);
}

// The track colours' handler: in the colour mode by category a track takes
// the colour of its material's "MusicalCategory"; other modes, categories
// without a colour and material without one leave the track as it was.
TEST_F(AudioEditInterpreterTest, InTheCategoryModeATrackTakesTheColourOfItsMaterialsCategory)
{
    struct Case
    {
        const char* what;
        int32 mode;
        const char* category; // null: no category
        int64 expected;       // -1: no colour
    };
    const Case cases[] = {
        {"a category of a colour", MTrackEventColorController::kUseCategoryColor, "Drums", 4},
        {"another mode", MTrackEventColorController::kUsePreviousColor, "Drums", -1},
        {"a category of no colour", MTrackEventColorController::kUseCategoryColor, "Brass", -1},
        {"no category", MTrackEventColorController::kUseCategoryColor, nullptr, -1},
    };
    MAudioTrackEvent::MediaAttributesHandler before =
        MAudioTrackEvent::setMediaAttributesHandler(&MAudioTrackEvent::colourByCategory);
    const int32 modeBefore = MTrackEventColorController::getAutoColorMode();
    // Gives "Drums" an index in the shared category tree, while "Brass" gets none here. The entry
    // is set to -1 again at the end.
    FCategoryTree::instance().setColorIndex("Drums", 4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The mode must be set before the attributes are adopted, because the colour is chosen at
        // that moment.
        MTrackEventColorController::setAutoColorMode(c.mode);
        auto* attributes = new WzMedia::PAttributes;
        if (c.category) MediaInfo::setNarrowText(attributes, "MusicalCategory", c.category, 0);
        // A fresh track for each row, so a colour given in one row cannot show up in the next.
        auto* track = new MAudioTrackEvent;
        track->adoptMediaAttributes(attributes);
        // Starts at -1, so a track that has no colour index to report still compares equal to the
        // expected "no colour".
        int64 index = -1;
        track->getInt(MEvent::kColorIndexId, index);
        EXPECT_EQ(index, c.expected);
        track->releaseRef();
        // The test keeps its own reference to the attributes despite the adopting call, and gives
        // it up here.
        attributes->releaseRef();
    }
    FCategoryTree::instance().setColorIndex("Drums", -1);
    MTrackEventColorController::setAutoColorMode(modeBefore);
    MAudioTrackEvent::setMediaAttributesHandler(before);
}

} // namespace
