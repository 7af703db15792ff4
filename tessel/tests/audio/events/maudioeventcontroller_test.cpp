// The audio event info line: the names, the volume in dB (relative to the
// reference with several events), fades cut to the event, snap-point moves
// that would start before 0, the fine tune, the follow-transpose switch and
// its clip command, the offset held to the clip, locating fields in edit
// mode, and the registration.

#include "audio/events/maudioeventcontroller.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocliptransposelockcommand.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "model/contexts/mcontext.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Tests the controller behind the audio event info line with a real root, context and undo
// history, but without a window. A test usually writes into one of the controller's value objects,
// as typing would, and then calls commitValue with the field's tag and a flag that is true for a
// relative change. It then compares three things: the events, the field, which should show what
// was applied, and the number of undo steps. All events from the helper share one clip of 10
// seconds. The fixture releases the events, while the controllers are released by the tests.
class AudioInfoLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = new MRoot(&document);
        context = new MContext(root);
        auto* file = new AudioFile(nullptr, true);
        file->setSampleRate(48000.0f);
        // 480000 frames at 48000 per second make 10 seconds, the length the offset tests count
        // with.
        file->setFrameCount(480000);
        clip = new PAudioClip(file);
        // The clip has been given the file, so the local reference can go.
        file->releaseRef();
        clip->setName(u"Guitar");
    }
    void TearDown() override
    {
        // Taken down in reverse of the way it was built: the events first, then the clip they were
        // made from, then the context and the root.
        for (MAudioEvent* event : events)
            event->releaseRef();
        clip->releaseRef();
        context->releaseRef();
        // Empties the update queue while the root still exists, so that nothing is left waiting
        // when it goes.
        root->clearUpdateQueue();
        root->releaseRef();
    }
    // Makes an event on the shared clip. It is not inserted into a track; the list keeps it until
    // TearDown releases it, so the tests must not release it themselves.
    MAudioEvent* event(double start, double length)
    {
        auto* made = new MAudioEvent(clip);
        made->setStart(start);
        made->setLength(length);
        events.push_back(made);
        return made;
    }
    // Counts the steps that can still be undone, so the number falls again after an undo.
    int32 undoSteps() { return root->getActionHistory()->countUndo(); }

    // Held by value and handed to the root by address. As a member it lives on until after
    // TearDown has released the root.
    GDocument document;
    MRoot* root = nullptr;
    MContext* context = nullptr;
    PAudioClip* clip = nullptr;
    std::vector<MAudioEvent*> events;
};

TEST_F(AudioInfoLineTest, TheNamesShowTheClipAndTheDescription)
{
    MAudioEvent* e = event(0.0, 2.0);
    e->setDescription(u"Solo");
    auto* controller = new MAudioEventController({e}, context);
    auto* fileName = static_cast<UStringValue*>(controller->getValue("fileName"));
    auto* eventName = static_cast<UStringValue*>(controller->getValue("eventName"));
    ASSERT_TRUE(fileName && eventName);
    EXPECT_TRUE(fileName->getString() == u"Guitar");
    EXPECT_TRUE(eventName->getString() == u"Solo");

    // Typing the clip's name as the event's name clears the description.
    eventName->setString(u"Guitar");
    ASSERT_TRUE(controller->commitValue(MAudioEventController::kEventNameTag, false));
    // The name shown falls back to the clip's name when there is no description, so storing an
    // equal text would be redundant. The description is cleared to null and the field still reads
    // Guitar.
    EXPECT_EQ(e->getDescription(), nullptr);
    EXPECT_TRUE(eventName->getString() == u"Guitar");
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(FString(e->getDescription()) == u"Solo");

    // A new file name renames the clip at once, with no undo step.
    fileName->setString(u"Bass");
    // The return value is false although the name changes, because the rename bypasses the undo
    // history. The history is at 0 after the undo above, so a step made by mistake would show.
    EXPECT_FALSE(controller->commitValue(MAudioEventController::kFileNameTag, false));
    EXPECT_TRUE(clip->getName() == u"Bass");
    EXPECT_TRUE(fileName->getString() == u"Bass");
    EXPECT_EQ(root->getActionHistory()->countUndo(), 0);
    EXPECT_TRUE(MAudioEventController::isNameField(MAudioEventController::kFileNameTag));
    EXPECT_FALSE(MAudioEventController::isNameField(MAudioEventController::kEventNameTag));
    controller->releaseRef();
}

TEST_F(AudioInfoLineTest, ARelativeVolumeChangeMovesEveryEventFromItsOwnLevel)
{
    MAudioEvent* reference = event(0.0, 1.0);
    MAudioEvent* quieter = event(2.0, 1.0);
    // The factor 0.5 is about -6.02 dB. The first event, at 0 dB, is the reference whose level the
    // field shows.
    quieter->setVolume(0.5f);
    auto* controller = new MAudioEventController({reference, quieter}, context);
    auto* volume = static_cast<UFloatValue*>(controller->getValue("volume"));
    ASSERT_NE(volume, nullptr);
    EXPECT_FLOAT_EQ(volume->getFloat(), 0.0f);

    volume->setFloat(-6.0f);
    // Relative: the field goes from 0 to -6, so both events move by -6 dB. The quieter one ends
    // near -12.02 dB and the distance between them stays. Both changes make one undo step.
    ASSERT_TRUE(controller->commitValue(MAudioEventController::kVolumeTag, true));
    EXPECT_NEAR(20.0 * std::log10(reference->getVolume()), -6.0, 1e-5);
    EXPECT_NEAR(20.0 * std::log10(quieter->getVolume()), 20.0 * std::log10(0.5) - 6.0, 1e-5);
    EXPECT_EQ(undoSteps(), 1);

    // Absolute: every event takes the value.
    volume->setFloat(-12.0f);
    // With the flag off, the number is the level itself. Both events go to -12 dB, a factor of
    // about 0.251, and the distance between them is gone.
    ASSERT_TRUE(controller->commitValue(MAudioEventController::kVolumeTag, false));
    EXPECT_FLOAT_EQ(reference->getVolume(), quieter->getVolume());
    EXPECT_STREQ(reinterpret_cast<const char*>(
                     MAudioEventController::getActionName(MAudioEventController::kVolumeTag)),
                 reinterpret_cast<const char*>(u"Set Volume"));
    controller->releaseRef();
}

TEST_F(AudioInfoLineTest, FadesAreCutToTheEventAndSkippedOnMutedEvents)
{
    MAudioEvent* e = event(0.0, 2.0);
    auto* controller = new MAudioEventController({e}, context);
    auto* fadeIn = static_cast<TTimeValue*>(controller->getValue("fadeIn"));
    ASSERT_NE(fadeIn, nullptr);
    // 3 seconds are longer than the event of 2 seconds. The length is cut to 2.0 and not refused,
    // and the field has to be corrected to match.
    fadeIn->setSeconds(3.0, false);
    ASSERT_TRUE(controller->commitValue(MAudioEventController::kFadeInTag, false));
    EXPECT_DOUBLE_EQ(e->getFadeInLength(), 2.0);
    EXPECT_DOUBLE_EQ(fadeIn->getSeconds(), 2.0);

    auto* fadeOut = static_cast<TTimeValue*>(controller->getValue("fadeOut"));
    // Muted after the controller was made, so the commit has to look at the event's state at that
    // moment. With the only event skipped, it reports no change.
    e->setMuted(true);
    fadeOut->setSeconds(0.5, false);
    EXPECT_FALSE(controller->commitValue(MAudioEventController::kFadeOutTag, false));
    EXPECT_EQ(e->getFadeOutLength(), 0.0);
    controller->releaseRef();
}

TEST_F(AudioInfoLineTest, ASnapPointBeforeTheProjectStartIsRefused)
{
    MAudioEvent* e = event(1.0, 2.0);
    // The snap position counts from the start of the event, while the field shows the place in the
    // project: 1.0 + 1.5 = 2.5.
    e->setSnapPosition(1.5); // at 2.5 s
    auto* controller = new MAudioEventController({e}, context);
    auto* snap = static_cast<TTimeValue*>(controller->getValue("snapPoint"));
    ASSERT_NE(snap, nullptr);
    EXPECT_DOUBLE_EQ(snap->getSeconds(), 2.5);
    // The snap point at 1 s would start the event at -0.5 s.
    snap->setSeconds(1.0, false);
    // The move is refused as a whole. The event is not pushed to 0 instead, which would put the
    // snap point somewhere other than where it was asked for.
    EXPECT_FALSE(controller->commitValue(MAudioEventController::kSnapPointTag, false));
    EXPECT_EQ(e->getStart(), 1.0);
    EXPECT_EQ(undoSteps(), 0);
    // The same place is no change either.
    snap->setSeconds(2.5, false);
    EXPECT_FALSE(controller->commitValue(MAudioEventController::kSnapPointTag, false));
    controller->releaseRef();
}

TEST_F(AudioInfoLineTest, TuneAddsCentsToTheWholeSemitones)
{
    MAudioEvent* e = event(0.0, 1.0);
    // Three semitones are 300 cents. The field shows just the part beyond the whole semitones,
    // hence the 0 below.
    e->setPitchFactor(MAudioEventController::semitonesCentsToFactor(3, 0));
    auto* controller = new MAudioEventController({e}, context);
    auto* tune = controller->getValue("tune");
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(tune->getValue(), 0);
    tune->setValue(20);
    ASSERT_TRUE(controller->commitValue(MAudioEventController::kTuneTag, false));
    // The 20 cents are added to the 300 already there, giving 320. Had the field replaced the
    // whole pitch, the factor would be that of 20 cents.
    EXPECT_NEAR(e->getPitchFactor(), std::pow(2.0, 320.0 / 1200.0), 1e-9);
    EXPECT_EQ(MAudioEventController::pitchFactorToSemitones(e->getPitchFactor()), 3);
    EXPECT_EQ(tune->getValue(), 20);
    controller->releaseRef();

    // Cents run from -49 to +50 around the semitone.
    struct Case
    {
        double cents;
        int32 semitones, rest;
    };
    // The two parts have to add up to the input: 51 is 100 - 49, and -1230 is -1200 - 30. The
    // middle between two semitones goes to the lower one, so 50 stays at 0 with 50 left over,
    // while -50 becomes -1 with 50.
    for (const Case& c : {Case{700, 7, 0}, Case{50, 0, 50}, Case{51, 1, -49}, Case{-50, -1, 50},
                          Case{-49, 0, -49}, Case{-1230, -12, -30}})
    {
        // The factor comes from a floating-point power and may lie a trace beside the whole cent.
        // The conversions have to round, since cutting off could lose a cent.
        const double factor = std::pow(2.0, c.cents / 1200.0);
        EXPECT_EQ(MAudioEventController::pitchFactorToSemitones(factor), c.semitones) << c.cents;
        EXPECT_EQ(MAudioEventController::pitchFactorToCents(factor), c.rest) << c.cents;
        EXPECT_NEAR(MAudioEventController::semitonesCentsToFactor(c.semitones, c.rest), factor, 1e-9)
            << c.cents;
    }
}

TEST_F(AudioInfoLineTest, SteppingMovesTheValueByItsUnit)
{
    MAudioEvent* e = event(1.0, 2.0);
    e->setPitchFactor(MAudioEventController::semitonesCentsToFactor(0, 10));
    auto* controller = new MAudioEventController({e}, context);
    auto* volume = static_cast<UFloatValue*>(controller->getValue("volume"));
    auto* tune = controller->getValue("tune");
    auto* snap = static_cast<TTimeValue*>(controller->getValue("snapPoint"));
    // Five steps down make -0.5 dB, so one step is 0.1 dB.
    controller->stepValue(MAudioEventController::kVolumeTag, -5);
    EXPECT_NEAR(volume->getFloat(), -0.5f, 1e-5f);
    // The tune moves by one cent per step, from the 10 set above to 13.
    controller->stepValue(MAudioEventController::kTuneTag, 3);
    EXPECT_EQ(tune->getValue(), 13);
    // One step whatever the count.
    const double before = snap->getSeconds();
    controller->stepValue(MAudioEventController::kSnapPointTag, 10);
    const double oneStep = snap->getSeconds() - before;
    EXPECT_GT(oneStep, 0.0);
    controller->stepValue(MAudioEventController::kSnapPointTag, -4);
    EXPECT_DOUBLE_EQ(snap->getSeconds(), before);
    // The stepped value reaches the event with this commit.
    ASSERT_TRUE(controller->commitValue(MAudioEventController::kTuneTag, false));
    EXPECT_EQ(MAudioEventController::pitchFactorToCents(e->getPitchFactor()), 13);
    controller->releaseRef();
}

TEST_F(AudioInfoLineTest, FollowGlobalTransposeLocksTheClip)
{
    MAudioEvent* e = event(0.0, 1.0);
    MAudioEvent* sameClip = event(2.0, 1.0);
    // Two events on one clip: the switch belongs to the clip, so setting it for both must not lock
    // twice or make two steps.
    auto* controller = new MAudioEventController({e, sameClip}, context);
    auto* follow = static_cast<UStringListValue*>(controller->getValue("followGlobalTranspose"));
    ASSERT_NE(follow, nullptr);
    ASSERT_EQ(follow->count(), 2);
    EXPECT_TRUE(FString(follow->getString(0)) == u"Independent");
    EXPECT_TRUE(FString(follow->getString(1)) == u"Follow");
    // A new clip has no lock, which the field shows as Follow.
    EXPECT_EQ(follow->getValue(), MAudioEventController::kFollow);

    // Both events share the clip: one lock, one undo step.
    follow->setValue(MAudioEventController::kIndependent);
    ASSERT_TRUE(controller->commitValue(MAudioEventController::kFollowTransposeTag, false));
    EXPECT_TRUE(PAudioClipTransposeLockCommand::isLocked(*clip));
    // The lock is an attribute of the clip, stored as the whole number 1.
    EXPECT_EQ(clip->find("TransposeLock")->getInt(), 1);
    EXPECT_EQ(follow->getValue(), MAudioEventController::kIndependent);
    EXPECT_EQ(undoSteps(), 1);
    // Choosing what the clip already is makes no step.
    EXPECT_FALSE(controller->commitValue(MAudioEventController::kFollowTransposeTag, false));
    EXPECT_EQ(undoSteps(), 1);

    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_FALSE(PAudioClipTransposeLockCommand::isLocked(*clip));
    // Unlocked is no attribute at all, as for a clip never locked.
    EXPECT_EQ(clip->find("TransposeLock"), nullptr);
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_TRUE(PAudioClipTransposeLockCommand::isLocked(*clip));
    EXPECT_STREQ(reinterpret_cast<const char*>(
                     MAudioEventController::getActionName(MAudioEventController::kFollowTransposeTag)),
                 reinterpret_cast<const char*>(u"Set Follow Global Transpose"));
    controller->releaseRef();

    // A lock stored as a number of either kind reads as locked.
    clip->setFloat("TransposeLock", 1.0);
    EXPECT_TRUE(PAudioClipTransposeLockCommand::isLocked(*clip));
    // A stored 0 also counts as unlocked, just like a missing attribute, so the value has to be
    // read and not merely looked for.
    clip->setInt("TransposeLock", 0);
    EXPECT_FALSE(PAudioClipTransposeLockCommand::isLocked(*clip));
}

// The clip runs 10 s; an event of 2 s can start at most 8 s into it.
TEST_F(AudioInfoLineTest, TheOffsetStaysInsideTheClip)
{
    struct Case
    {
        const char* what;
        double value;
        double expected;
    };
    // The allowed range is 0 to 8, from 10 seconds of clip less 2 of event. A value outside it is
    // moved to the nearer end: -1 becomes 0 and 9 becomes 8.
    for (const Case& c : {Case{"inside", 3.0, 3.0}, Case{"before the clip", -1.0, 0.0},
                          Case{"past the clip's end", 9.0, 8.0}, Case{"the last place", 8.0, 8.0}})
    {
        MAudioEvent* e = event(4.0, 2.0);
        // Starts at 1.0, which none of the cases ends at, so each commit is a real change and
        // returns true, even where the value was held back.
        e->setOffset(1.0);
        auto* controller = new MAudioEventController({e}, context);
        auto* offset = static_cast<TTimeValue*>(controller->getValue("offset"));
        ASSERT_NE(offset, nullptr);
        EXPECT_DOUBLE_EQ(offset->getSeconds(), 1.0) << c.what;
        offset->setSeconds(c.value, false);
        EXPECT_TRUE(controller->commitValue(MEventInfoController::kOffsetTag, false)) << c.what;
        EXPECT_DOUBLE_EQ(e->getOffset(), c.expected) << c.what;
        // The field shows what was applied.
        EXPECT_DOUBLE_EQ(offset->getSeconds(), c.expected) << c.what;
        controller->releaseRef();
    }
    // Each case used an event of its own, so the four changes stay four steps. Undoing one takes
    // back the last event alone, from 8.0 to 1.0.
    EXPECT_EQ(undoSteps(), 4);
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_DOUBLE_EQ(events.back()->getOffset(), 1.0);
}

TEST_F(AudioInfoLineTest, ARelativeOffsetOutsideAnyClipChangesNothing)
{
    MAudioEvent* reference = event(4.0, 2.0);
    reference->setOffset(1.0);
    MAudioEvent* other = event(8.0, 2.0);
    other->setOffset(6.0);
    MAudioEvent* locked = event(12.0, 2.0);
    locked->setOffset(2.0);
    // The lock is on the position, yet it has to keep the offset from changing as well.
    locked->setLockFlag(MEvent::kPositionLocked, true);
    // Made without the helper, which would give it the clip. It joins the list so that TearDown
    // releases it too.
    auto* clipless = new MAudioEvent;
    clipless->setLength(2.0);
    clipless->setOffset(5.0);
    events.push_back(clipless);
    auto* controller = new MAudioEventController({reference, other, locked, clipless}, context);
    auto* offset = static_cast<TTimeValue*>(controller->getValue("offset"));
    ASSERT_NE(offset, nullptr);

    struct Case
    {
        const char* what;
        double value;
        bool applied;
        double reference, other;
    };
    // Each case starts where the one before left the events.
    for (const Case& c : {Case{"both move by 2 s", 3.0, true, 3.0, 8.0},
                          Case{"the other would pass the clip's end", 4.0, false, 3.0, 8.0},
                          Case{"both move back by 3 s", 0.0, true, 0.0, 5.0},
                          Case{"the reference would start before the clip", -0.5, false, 0.0, 5.0},
                          Case{"no change", 0.0, false, 0.0, 5.0}})
    {
        // Written anew for each case. After a refused value the next difference still counts from
        // the offset the event really has: 0.0 after the refused 4.0 means -3, not -4.
        offset->setSeconds(c.value, false);
        EXPECT_EQ(controller->commitValue(MEventInfoController::kOffsetTag, true), c.applied) << c.what;
        EXPECT_DOUBLE_EQ(reference->getOffset(), c.reference) << c.what;
        EXPECT_DOUBLE_EQ(other->getOffset(), c.other) << c.what;
        // Position-locked events and events without a clip are left alone.
        EXPECT_DOUBLE_EQ(locked->getOffset(), 2.0) << c.what;
        EXPECT_DOUBLE_EQ(clipless->getOffset(), 5.0) << c.what;
    }
    // Successive offset changes of the same events unite into one step,
    // which takes both back to where they began.
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_DOUBLE_EQ(reference->getOffset(), 1.0);
    EXPECT_DOUBLE_EQ(other->getOffset(), 6.0);
    controller->releaseRef();
}

TEST_F(AudioInfoLineTest, LocatingAFieldMovesTheCursorInEditMode)
{
    // The transport is one shared instance. The earlier one is remembered and put back at the end,
    // so other tests do not see the device made here.
    TransportDevice* previous = TransportDevice::getInstance();
    auto* transport = new TransportDevice;
    TransportDevice::setInstance(transport);
    MAudioEvent* e = event(1.0, 2.0); // 1 s to 3 s
    // These give three different places in the project: the snap point at 1.0 + 0.75 = 1.75, the
    // end of the fade-in at 1.0 + 0.5 = 1.5 and the start of the fade-out at 3.0 - 0.25 = 2.75.
    e->setSnapPosition(0.75);
    e->setFadeInLength(0.5);
    e->setFadeOutLength(0.25);
    auto* controller = new MAudioEventController({e}, context);
    auto cursor = [transport] { return transport->getDisplayTimeValue().getSeconds(); };

    // 10 seconds is away from the event and all its points, so even a small move of the cursor
    // would show.
    transport->setCursorPosition(TTime(TTimeDomain::secondsDomain, 10.0), false);
    // Edit mode off: the cursor stays.
    EXPECT_FALSE(controller->locate(MAudioEventController::kSnapPointTag));
    EXPECT_DOUBLE_EQ(cursor(), 10.0);

    transport->findValueByPath("editMode")->setValue(1);
    // Without edit mode the cases below would all stay at 10.0, so the test stops here if the
    // switch did not work.
    ASSERT_TRUE(transport->isEditModeOn());
    struct Case
    {
        int32 tag;
        bool moves;
        double at;
    };
    // The order matters: volume and offset do not move the cursor, so it has to rest at the 2.75
    // that the fade-out case left.
    for (const Case& c : {Case{MAudioEventController::kSnapPointTag, true, 1.75},
                          Case{MAudioEventController::kFadeInTag, true, 1.5},
                          Case{MAudioEventController::kFadeOutTag, true, 2.75},
                          Case{MAudioEventController::kVolumeTag, false, 2.75},
                          Case{MEventInfoController::kOffsetTag, false, 2.75}})
    {
        EXPECT_EQ(controller->locate(c.tag), c.moves) << c.tag;
        EXPECT_DOUBLE_EQ(cursor(), c.at) << c.tag;
    }
    controller->releaseRef();
    // The earlier instance is put back before this one is released, so the shared pointer does not
    // refer to a device that is gone.
    TransportDevice::setInstance(previous);
    transport->releaseRef();
}

TEST_F(AudioInfoLineTest, RegisteredForAudioEventsOnly)
{
    // Runs the registrations first, because the event finds its controller through them and the
    // registry is searched below.
    FInitializer::runAll();
    MAudioEvent* e = event(0.0, 1.0);
    CmObject* made = e->getController();
    ASSERT_NE(made, nullptr);
    // Compared by class name, since the event hands out its controller as a plain CmObject. The
    // caller gets a reference and releases it.
    EXPECT_TRUE(made->isA("MAudioEventController"));
    made->releaseRef();
    FComponentRegistry* registry = FComponentRegistry::instance();
    // The controller has to be listed for a single event as well as for several events selected
    // together, under the event's class name in both cases.
    for (const char* category : {"EventController", "MultiEventController"})
    {
        FComponentDescription* description = registry->findDescription(category, "MAudioEvent");
        ASSERT_NE(description, nullptr) << category;
    }
}

} // namespace
