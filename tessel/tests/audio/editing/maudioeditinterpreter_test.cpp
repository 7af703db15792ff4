// The audio edit methods: the command table with its answers, the transpose
// window, the root key once per clip, collecting the events of a command
// (locks, ranges, the first context), and stepping values as one undo step.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudiomusicalcommands.h"
#include "base/actions/gaction.h"
#include "base/guistubs/gpreference.h"
#include "transport/time/ttime.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/mcommandpreparer.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AudioCommandTesting;

namespace
{

class AudioEditInterpreterTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        unit.root = root;
        unit.firstContext = context;
    }
    void TearDown() override
    {
        MAudioEditMethods::setOperations(previous);
        AudioCommandFixture::TearDown();
    }
    int32 interpret(const char* category, const char* name, bool checkOnly)
    {
        GAction action(category, name);
        return MAudioEditMethods::getInstance().interpretCommand(&unit, &action, checkOnly);
    }

    ModelTesting::TestEditUnit unit;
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
        {"MIDI", "Quantize", 0, 0},
        {"MIDI", "Legato", 0, 0},
        // Names the table does not list go to the offline processes.
        {"Audio", "Normalize", 0, 0},
        {"Audio Realtime Processing", "Reverse", 0, 0},
        {"Process", "Gain", 0, 0},
        // Exact, case-sensitive names.
        {"audio", "Open Process History", 0, 0},
        {"Audio", "open process history", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.category) + " / " + c.name);
        EXPECT_EQ(interpret(c.category, c.name, true), c.check);
        EXPECT_EQ(interpret(c.category, c.name, false), c.run);
    }

    // Stepping refuses a selection that does not start with an audio event.
    unit.selected.clear();
    EXPECT_EQ(interpret("Audio", "Increment Event Volume", true), -1);

    // Without the audio layer's operations the kind answers as the base.
    MAudioEditMethods::setOperations(nullptr);
    EXPECT_EQ(interpret("Audio", "Open Process History", false), 0);
}

TEST_F(AudioEditInterpreterTest, TransposeStaysInTwoOctavesAndKeepsTheCents)
{
    MAudioEvent* audio = event(0.0, 1.0);
    // Two semitones and twelve cents.
    audio->setPitchFactor(std::pow(2.0, 212.0 / 1200.0));
    bool outOfRange = false;
    EXPECT_EQ(MAudioEditMethods::getInstance().createTransposeCommand(audio, node, 25, outOfRange), nullptr);
    EXPECT_TRUE(outOfRange);

    outOfRange = false;
    MCommand* down = MAudioEditMethods::getInstance().createTransposeCommand(audio, node, -24, outOfRange);
    ASSERT_NE(down, nullptr);
    EXPECT_FALSE(outOfRange);
    EXPECT_TRUE(down->isTypeOf("PAudioPitchCommand"));
    MCommand::perform(down);
    EXPECT_NEAR(audio->getPitchFactor(), std::pow(2.0, (-2400.0 + 12.0) / 1200.0), 1e-9);
    down->releaseRef();
}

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

    MCommandPreparer same(root, nullptr, false);
    EXPECT_TRUE(MAudioEditMethods::getInstance().setRootKey(&same, first, context, 3));
    EXPECT_TRUE(same.isEmpty());
}

TEST_F(AudioEditInterpreterTest, CollectingSkipsLockedEventsAndOnesOnlyTouchingTheRange)
{
    MAudioEvent* before = event(0.0, 2.0);  // ends where the range starts
    MAudioEvent* inside = event(2.5, 1.0);
    MAudioEvent* locked = event(3.0, 1.0);
    locked->setLockFlag(MEvent::kLocked, true);
    MAudioEvent* after = event(5.0, 1.0);   // starts where the range ends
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
    EXPECT_EQ(found.pairs[0].second, context);
    EXPECT_TRUE(found.hasRange);

    // Without a range every unlocked audio event with a clip; the first only on request.
    unit.hasRange = false;
    MAudioEditInterpreter::Candidates all;
    ASSERT_TRUE(MAudioEditInterpreter::collectAudioEvents(&unit, all, false, 0));
    EXPECT_EQ(all.pairs.size(), 3u);
    MAudioEditInterpreter::Candidates one;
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

TEST_F(AudioEditInterpreterTest, DomainOfAnEventWithoutClipAndEditableContent)
{
    auto* bare = new MAudioEvent;
    made.push_back(bare);
    const TTimeDomain& frames = MAudioEditMethods::getInstance().getEventDomain(context, bare);
    EXPECT_EQ(frames.getType(), TTimeDomain::kSamples);
    EXPECT_NEAR(frames.getPeriod() * root->getSampleRate(), 1.0, 1e-9);
    MAudioEvent* audio = event(0.0, 1.0);
    EXPECT_EQ(&MAudioEditMethods::getInstance().getEventDomain(context, audio),
              &MAudioEditMethods::getInstance().MEditMethods::getEventDomain(context, audio));

    // A clip without its media is no editable content.
    EXPECT_FALSE(clip->isAvailable());
    EXPECT_FALSE(MAudioEditMethods::getInstance().hasEditableContent(audio));
    EXPECT_FALSE(MAudioEditMethods::getInstance().hasEditableContent(bare));
}

TEST_F(AudioEditInterpreterTest, ThePreferencesAreRegisteredWithTheManager)
{
    auto* manager = new GPreferenceManager;
    GPreferenceManager* before = GPreferenceManager::instance();
    GPreferenceManager::setInstance(manager);
    EXPECT_TRUE(MAudioEditInterpreter::registerPreferences());
    GPreferenceManager::setInstance(before);
    ASSERT_EQ(manager->getEntries().size(), 2u);
    GPreference* choice = manager->getEntries()[0].preference;
    ASSERT_TRUE(choice->isA("GPreferenceValue"));
    auto* list = static_cast<GPreferenceValue*>(choice);
    EXPECT_EQ(list->countTexts(), 3);
    EXPECT_EQ(std::u16string(list->getText(1)), u"Assume New Versions");
    EXPECT_EQ(std::u16string(manager->getEntries()[1].path[0].text16()), u"Transport");
    MAudioEditInterpreter::setNewVersionMode(2);
    EXPECT_EQ(MAudioEditInterpreter::getNewVersionMode(), 2);
    MAudioEditInterpreter::setNewVersionMode(0);
    manager->releaseRef();
}

} // namespace
