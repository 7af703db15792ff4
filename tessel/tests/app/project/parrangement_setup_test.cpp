// The setup in the running system: what the transport, the mixer and the
// audio device take from it, what is taken back, and the questions after a
// changed rate or changed offsets with what the answers do.

#include "tessel/tests/app/project/arrangementtesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include "app/project/mdisplayoffsetcommand.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "gui/windows/udesktop.h"
#include "model/commands/mmovecommand.h"
#include "audio/pool/ppool.h"
#include "model/tempo/mtempotrackevent.h"

using namespace ArrangementTesting;

namespace
{

// Replaces the global transport, mixer and alert presenter with ones the tests can inspect, and
// makes a project without a folder the active one. Each test edits the setup directly and then
// applies it. An argument of true to applySetup allows questions, which are answered from
// alertAnswers in order.
class ApplySetupTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The instances found here are kept and put back in TearDown, since other tests in the
        // same process share them.
        previousTransport = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        // Both lists are shared between tests, so an alert or an unused answer left by an earlier
        // one would change the counts here.
        shownAlerts().clear();
        alertAnswers().clear();
        previousPresenter = UAlert::setPresenter(&answerAlert);
        audio = new TestAudioDevice;
        ASSERT_TRUE(studio->addDevice(audio, 0));
        document = new PArrangement(nullptr);
        root = document->getRoot();
        setup = document->getSetup();
        // The document counts as active from here on, which captureSetup depends on.
        MProject::instance()->setActiveRoot(root);
    }

    void TearDown() override
    {
        // Cleared before the document is released, so that the project list does not go on naming
        // a root that may go with it.
        MProject::instance()->setActiveRoot(nullptr);
        document->releaseRef();
        UAlert::setPresenter(previousPresenter);
        // The mixer is released only after the previous instance is back, so the global pointer
        // never names a released object.
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        TransportDevice::setInstance(previousTransport);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // A clip of the rate in the project's pool (which holds it).
    PAudioClip* addClip(float rate)
    {
        // The local references to file and clip are dropped once the clip and the pool have taken
        // them over. The returned pointer is therefore borrowed from the pool and must not be
        // released by the caller.
        auto* file = new AudioFile(nullptr, true);
        file->setSampleRate(rate);
        file->setFrameCount(441000);
        auto* clip = new PAudioClip(file);
        file->releaseRef();
        PPool::of(root)->insertMedium(clip);
        clip->releaseRef();
        return clip;
    }

    // An audio event of the clip on a new track of its own.
    MAudioEvent* addAudioEvent(PAudioClip* clip, double start, double length, double offset)
    {
        // Start, length and offset are in the new track's default time domain, which the tests
        // treat as seconds.
        auto* event = new MAudioEvent(clip);
        event->setStart(start);
        event->setLength(length);
        event->setOffset(offset);
        addArrangementTrack(root, {event});
        return event;
    }

    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> texts;
        for (const ShownAlert& alert : shownAlerts())
            texts.push_back(utf8(alert.text.c_str()));
        return texts;
    }

    std::string lastActionTitle() const
    {
        // Looks at the action the next undo would take back; "(none)" stands for a history with
        // nothing to undo.
        GAction* action = root->getActionHistory()->getUndoAction();
        return action ? utf8(action->getTitle().text16()) : "(none)";
    }

    // A step in the history before the change: an event of a track of its
    // own moved.
    void pushEarlierStep()
    {
        auto* event = new ArrangementEvent(100.0, 1.0);
        addArrangementTrack(root, {event});
        // The parent stays the same, so the command changes only the start, from 100 to 101.
        auto* command = new MSimpleMoveCommand(event, event->getParentNode(), 101.0);
        ASSERT_TRUE(MCommand::execute(command, u"Earlier", root));
        command->releaseRef();
        ASSERT_EQ(lastActionTitle(), "Earlier");
    }

    TransportDevice* previousTransport = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    QEBMixerDevice* mixer = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    TestAudioDevice* audio = nullptr;
    PArrangement* document = nullptr;
    MRoot* root = nullptr;
    PArrangeSetup* setup = nullptr;
};

TEST_F(ApplySetupTest, TheTransportAndTheMixerTakeTheSetup)
{
    // The values are all different, so one that reached the wrong setter would show in the checks
    // below.
    setup->start = TTime(TTimeDomain::secondsDomain, 3600.0);
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 10.0);
    setup->barOffset = 2;
    setup->frameType = TTimeDomain::kFrames25;
    setup->timeType = TTimeDomain::kSeconds;
    ASSERT_TRUE(document->applySetup());
    EXPECT_EQ(device->getTimecodeOffset().seconds(), 3600.0);
    EXPECT_EQ(device->getDisplayOffset().seconds(), 10.0);
    EXPECT_EQ(device->getBarDisplayOffset(), 2);
    EXPECT_EQ(transport->getFrameRateType(), TTimeDomain::kFrames25);
    EXPECT_EQ(transport->getTimeDomain().getType(), TTimeDomain::kSeconds);

    // Pairs of the setup's pan law and the mode the mixer must end with. Laws 2 and 3 share mode
    // 1, and the values outside 1 to 6, here 0 and 7, end at 3.
    const struct
    {
        int32 panLaw;
        int32 mode;
    } laws[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {0, 3}, {7, 3}};
    for (const auto& law : laws)
    {
        SCOPED_TRACE(law.panLaw);
        // Set back before each case so that no result carries over: without this, law 3 would find
        // the mode 1 that law 2 had just left.
        mixer->setPanLaw(3);
        setup->panLaw = law.panLaw;
        ASSERT_TRUE(document->applySetup());
        EXPECT_EQ(mixer->getPanLaw(), law.mode);
    }

    setup->sampleSize = 24;
    setup->recordFileType = 2;
    ASSERT_TRUE(document->applySetup());
    EXPECT_EQ(audio->width, 24);
    EXPECT_EQ(audio->fileFormat, 2);
    EXPECT_TRUE(shownAlerts().empty());
    // A document made without arguments has no setup to apply, so the call fails even when
    // questions are allowed.
    PArrangement empty;
    EXPECT_FALSE(empty.applySetup(true));
}

TEST_F(ApplySetupTest, ARefusedRateFallsBackToTheDevicesRate)
{
    // A clip of 44100 with an event using it gives both later questions a cause, so their absence
    // means something.
    addAudioEvent(addClip(44100.0f), 1.0, 2.0, 0.0);
    audio->rate = 96000.0;
    audio->pull = 1.001;
    // The device keeps running at 96000 with a pull of 1.001. The setup asked for 48000 and is
    // overwritten with the device's two values, so it describes what is really in use.
    audio->refuseRates = true;
    setup->sampleRate = 48000.0f;
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(setup->sampleRate, 96000.0f);
    EXPECT_EQ(setup->pullFactor, 1.001);
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Samplerate could not be set. This may be due to the "
                                                      "sampleclock being set to external sync."}))
        << "no conversion or position question follows";
    EXPECT_TRUE(PPool::of(root)->getRateConversions().empty());
}

TEST_F(ApplySetupTest, TheTransportRunsOnUnlessTheRateWasToChange)
{
    device->locate(4.0);
    step();
    playDevice();
    ASSERT_TRUE(device->isRunning());
    // The setup still matches the device here, so this first call has no rate to request and must
    // leave playback alone.
    ASSERT_TRUE(document->applySetup(true));
    step();
    EXPECT_TRUE(device->isRunning()) << "nothing about the rate changed: it plays on";

    // Now the setup differs from the device. The transport is stopped for the request and not
    // started again although the rate stays as it was; the single alert is the refusal.
    audio->refuseRates = true;
    setup->sampleRate = 48000.0f;
    ASSERT_TRUE(document->applySetup(true));
    step();
    EXPECT_FALSE(device->isRunning()) << "after a rate request it stays stopped, even a refused one";
    EXPECT_EQ(shownAlerts().size(), 1u);
}

TEST_F(ApplySetupTest, ANewRateAsksOnceToConvertTheClips)
{
    PAudioClip* first = addClip(44100.0f);
    PAudioClip* second = addClip(44100.0f);
    // Already at the new rate, so it must be missing from the conversion list below.
    addClip(48000.0f);
    setup->sampleRate = 48000.0f;
    // Answers are button numbers, and 1 is "Convert" here.
    alertAnswers() = {1};
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(audio->rate, 48000.0);
    ASSERT_EQ(shownAlerts().size(), 1u) << "no clip is used: no position question";
    EXPECT_EQ(utf8(shownAlerts()[0].text.c_str()), "Convert audio files to new rate?");
    EXPECT_EQ(utf8(shownAlerts()[0].button1.c_str()), "Convert");
    EXPECT_EQ(utf8(shownAlerts()[0].button2.c_str()), "No");
    const auto& conversions = PPool::of(root)->getRateConversions();
    // Both clips of 44100 go into one conversion request, in the order they were added, instead of
    // one request each.
    ASSERT_EQ(conversions.size(), 1u);
    EXPECT_EQ(conversions[0].clips, (std::vector<CmObject*>{first, second}));
    EXPECT_EQ(conversions[0].rate, 48000.0);
}

TEST_F(ApplySetupTest, APullOnlyChangeAsksOnlyAboutPositions)
{
    MAudioEvent* event = addAudioEvent(addClip(44100.0f), 10.0, 4.0, 1.0);
    // The nominal rate stays at 44100, so the files still fit and no conversion is offered. The
    // effective rate becomes 44100 * 1.001 = 44144.1, which is enough to raise the position
    // question.
    setup->pullFactor = 1.001;
    // In the position question button 1 is "No" and button 2 keeps the sample positions. The
    // offset questions further down have it the other way round: there 1 keeps the content in
    // place.
    alertAnswers() = {1};
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Do you want to keep audio events at their sample positions?"}));
    EXPECT_EQ(event->getStart(), 10.0) << "\"No\" leaves the events";
    EXPECT_TRUE(PPool::of(root)->getRateConversions().empty());
}

TEST_F(ApplySetupTest, KeepingSamplePositionsScalesTheEventsInOneFreshStep)
{
    MAudioEvent* event = addAudioEvent(addClip(44100.0f), 10.0, 4.0, 1.0);
    auto* video = new ArrangementEvent(10.0, 4.0, 1.0);
    video->video = true;
    addArrangementTrack(root, {video});
    // Events on this track count in samples, not seconds, so 441000 is the same moment as 10
    // seconds at the old rate.
    const TTimeDomain samples(TTimeDomain::kSamples, 44100.0);
    auto* sampled = new ArrangementEvent(441000.0, 44100.0, 0.0);
    addArrangementTrack(root, {sampled}, &samples);
    // Gives the history something to lose: the last check proves that this step is gone after the
    // adjustment.
    pushEarlierStep();
    setup->sampleRate = 48000.0f;
    // The first 2 declines the conversion, the second 2 asks to keep the sample positions.
    alertAnswers() = {2, 2};
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Convert audio files to new rate?",
                                        "Do you want to keep audio events at their sample positions?"}));
    // Old rate over new rate, 0.91875. The audio event goes from 10 to 9.1875, its length from 4
    // to 3.675 and its offset from 1 to 0.91875. The event counted in samples moves to 405168.75
    // but keeps its length.
    const double factor = 44100.0 / 48000.0;
    EXPECT_DOUBLE_EQ(event->getStart(), 10.0 * factor);
    EXPECT_DOUBLE_EQ(event->getLength(), 4.0 * factor);
    EXPECT_DOUBLE_EQ(event->getOffset(), 1.0 * factor);
    EXPECT_EQ(video->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(sampled->getStart(), 441000.0 * factor);
    EXPECT_EQ(sampled->getLength(), 44100.0);
    EXPECT_EQ(lastActionTitle(), "Adjust Event Positions");
    // A single undo restores the events, so the whole adjustment is one action.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(event->getStart(), 10.0);
    EXPECT_EQ(root->getActionHistory()->getUndoAction(), nullptr) << "the earlier steps were cleared";
}

TEST_F(ApplySetupTest, ADeviceThatRanAtNoRateScalesNothing)
{
    MAudioEvent* event = addAudioEvent(addClip(44100.0f), 10.0, 4.0, 1.0);
    // With an old rate of 0 the factor would be 0 / 48000 = 0 and would pull each event to the
    // start. The new rate is still set, but neither question appears and the prepared answers stay
    // unused.
    audio->rate = 0.0;
    setup->sampleRate = 48000.0f;
    alertAnswers() = {2, 2};
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(audio->rate, 48000.0);
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_EQ(event->getStart(), 10.0);
}

TEST_F(ApplySetupTest, ADisplayOffsetShiftsTheContentUnderOneUndoableAction)
{
    auto* first = new ArrangementEvent(5.0, 2.0);
    auto* fixed = new ArrangementEvent(7.0, 1.0);
    // Raises the flag that keeps this event from being moved, although it shares a track with one
    // that moves.
    fixed->raise(0x10);
    addArrangementTrack(root, {first, fixed});
    auto* other = new ArrangementEvent(30.0, 1.0);
    addArrangementTrack(root, {other});
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 10.0);
    // Button 1 keeps the content at its timecode positions. The display offset grows from 0 to 10,
    // so the movable events go 10 seconds later: 5 becomes 15 and 30 becomes 40.
    alertAnswers() = {1};
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"You have modified the timecode offset. Do you want keep the "
                                        "project content at its timecode positions?"}))
        << "the tempo track holds only its first event: no master warning";
    EXPECT_EQ(first->getStart(), 15.0);
    EXPECT_EQ(other->getStart(), 40.0);
    EXPECT_EQ(fixed->getStart(), 7.0) << "an event that may not move stays";
    EXPECT_EQ(lastActionTitle(), "Modify project offset");
    EXPECT_EQ(device->getDisplayOffset().seconds(), 10.0);

    // The offsets belong to the same action as the moves. One undo must take back the events, the
    // setup and the transport together, or the content would no longer fit the displayed timecode.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(first->getStart(), 5.0);
    EXPECT_EQ(other->getStart(), 30.0);
    EXPECT_EQ(setup->displayOffset.seconds(), 0.0);
    EXPECT_EQ(setup->start.seconds(), 0.0);
    EXPECT_EQ(device->getDisplayOffset().seconds(), 0.0);
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_EQ(first->getStart(), 15.0);
    EXPECT_EQ(setup->displayOffset.seconds(), 10.0);
}

TEST_F(ApplySetupTest, TheMasterTrackIsWarnedAboutOnlyWhenItHoldsChanges)
{
    addArrangementTrack(root, {new ArrangementEvent(5.0, 2.0)});
    // A second tempo event beside the initial one is what makes the master track count as holding
    // changes.
    ASSERT_TRUE(root->getTempoTrackEvent()->setTempoAt(1920.0, 90.0f, 0));
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 10.0);
    // The first answer asks to keep the timecode positions, the second declines at the warning.
    // Declining cancels only the move of the content, not the new offset.
    alertAnswers() = {1, 2};
    ASSERT_TRUE(document->applySetup(true));
    ASSERT_EQ(shownAlerts().size(), 2u);
    EXPECT_EQ(utf8(shownAlerts()[1].text.c_str()),
              "The master track can not be shifted with this operation. Do you want to go on?");
    EXPECT_EQ(utf8(shownAlerts()[1].button1.c_str()), "Go on");
    EXPECT_EQ(root->getActionHistory()->getUndoAction(), nullptr) << "declined: nothing moved";
    EXPECT_EQ(device->getDisplayOffset().seconds(), 10.0) << "the offsets reach the transport all the same";
}

TEST_F(ApplySetupTest, ABarOffsetMovesMusicalEventsByWholeBars)
{
    // In 3/4 a bar is 3 * 480 = 1440 ticks, so a shift by a bar can be told from the 1920 ticks of
    // a 4/4 bar.
    root->getSignatureTrackEvent()->setSignature(0, 3, 4);
    const TTimeDomain musical(root->getTempoTrack(), root->getSignatureTrack());
    auto* event = new ArrangementEvent(1920.0, 480.0);
    addArrangementTrack(root, {event}, &musical);
    // The transport's offset counts as the old value and the setup's 0 as the new one. Going from
    // 1 to 0 moves the content one bar later, from 1920 to 3360.
    device->setBarDisplayOffset(1);
    alertAnswers() = {1};
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"You have modified the bar offset! Do you want to keep the "
                                        "project content at its bar positions?"}));
    EXPECT_DOUBLE_EQ(event->getStart(), 1920.0 + 1440.0);
    EXPECT_EQ(lastActionTitle(), "Modify project offset");
    EXPECT_EQ(device->getBarDisplayOffset(), 0);
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_DOUBLE_EQ(event->getStart(), 1920.0);
    EXPECT_EQ(device->getBarDisplayOffset(), 1);
    // Undo writes the value that was in use before the change into the setup too. It therefore
    // holds 1 afterwards, not the 0 it had before applySetup.
    EXPECT_EQ(setup->barOffset, 1);
}

TEST_F(ApplySetupTest, BothOffsetsChangedAskWhichPositionsToKeep)
{
    auto* event = new ArrangementEvent(5.0, 2.0);
    addArrangementTrack(root, {event});
    // The bar offset differs because the transport has 1 and the setup 0, the display offset
    // because the setup has 10 and the transport 0.
    device->setBarDisplayOffset(1);
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 10.0);
    // With both changed, one question with three buttons replaces the two separate ones. Button 3
    // moves nothing and so leaves no action in the history.
    alertAnswers() = {3};
    ASSERT_TRUE(document->applySetup(true));
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(utf8(shownAlerts()[0].button1.c_str()), "Timecode positions");
    EXPECT_EQ(utf8(shownAlerts()[0].button2.c_str()), "Bar positions");
    EXPECT_EQ(utf8(shownAlerts()[0].button3.c_str()), "Neither");
    EXPECT_EQ(event->getStart(), 5.0);
    EXPECT_EQ(root->getActionHistory()->getUndoAction(), nullptr);
}

TEST_F(ApplySetupTest, AMasterEventPushedBeforeTheStartAbortsTheShift)
{
    auto* event = new ArrangementEvent(5.0, 2.0);
    addArrangementTrack(root, {event});
    ASSERT_TRUE(root->getTempoTrackEvent()->setTempoAt(960.0, 90.0f, 0));
    // The offset rises from 0 to 1, which moves content back by one bar. The tempo event at 960 is
    // less than a bar from the start, so it would land below zero. The check comes before any
    // event is moved, so the shift happens completely or not at all.
    setup->barOffset = 1;
    alertAnswers() = {1};
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_EQ(
        alertTexts(),
        (std::vector<std::string>{
            "You have modified the bar offset! Do you want to keep the project content at its bar positions?",
            "Shifting must be aborted, because the master track would be shifted into the negative!"}));
    EXPECT_EQ(event->getStart(), 5.0);
    EXPECT_EQ(root->getActionHistory()->getUndoAction(), nullptr);
}

TEST_F(ApplySetupTest, AProjectWithoutContentIsNeverAskedAboutOffsets)
{
    // Both offsets differ from the transport's, but without events there is nothing to keep in
    // place. They are applied without a question.
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 10.0);
    device->setBarDisplayOffset(1);
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_EQ(device->getDisplayOffset().seconds(), 10.0);
}

TEST_F(ApplySetupTest, ActivatingTheProjectAppliesItsSetup)
{
    // The project list's activation reaches the setup through the root's
    // audio set-up, without asking anything.
    MProject::instance()->setActiveRoot(nullptr);
    // With content present, the changed offsets would raise a question if activation allowed any.
    addArrangementTrack(root, {new ArrangementEvent(5.0, 2.0)});
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 5.0);
    setup->barOffset = 3;
    setup->panLaw = PArrangeSetup::kPanLaw6dB;
    ASSERT_TRUE(MProject::instance()->activateRoot(root));
    EXPECT_EQ(device->getDisplayOffset().seconds(), 5.0);
    EXPECT_EQ(device->getBarDisplayOffset(), 3);
    EXPECT_EQ(mixer->getPanLaw(), 0);
    EXPECT_TRUE(shownAlerts().empty());
    // Taken out as the project list closes it, so that it deactivates.
    EXPECT_TRUE(MProject::instance()->removeRoot(root));
}

TEST_F(ApplySetupTest, TheValuesInUseAreTakenBackOnlyForTheActiveProject)
{
    transport->setFrameRateType(TTimeDomain::kFrames24);
    transport->setTimeDomainType(TTimeDomain::kSamples);
    root->setLength(600.0);
    audio->width = 32;
    // Registered but not active, so capturing must leave its initial values as they are, whatever
    // the transport and the device currently use.
    PArrangement other(nullptr);
    other.captureSetup();
    EXPECT_EQ(other.getSetup()->frameType, 5);
    EXPECT_EQ(other.getSetup()->sampleSize, 16);

    document->captureSetup();
    EXPECT_EQ(setup->frameType, TTimeDomain::kFrames24);
    EXPECT_EQ(setup->timeType, TTimeDomain::kSamples);
    EXPECT_EQ(setup->length.seconds(), 600.0);
    EXPECT_EQ(setup->sampleSize, 32);

    // Saving the active project stores what is in use, in either form.
    transport->setFrameRateType(TTimeDomain::kFrames2997);
    FAttributes stored;
    // Storing captures the values in use first. The frame type changed just above must therefore
    // appear in the stored attributes without an explicit captureSetup.
    ASSERT_TRUE(document->storeAttributes(stored));
    int32 frameType = 0;
    ASSERT_NE(stored.getSubAttributes("Setup"), nullptr);
    EXPECT_TRUE(stored.getSubAttributes("Setup")->getInt("FrameType", frameType));
    EXPECT_EQ(frameType, TTimeDomain::kFrames2997);
    transport->setFrameRateType(TTimeDomain::kFrames25);
    FMemoryStream bytes;
    {
        FNewArchive writer(&bytes, true);
        ASSERT_TRUE(writer.writeObject(document, false));
    }
    // The binary writer captures as well: the setup took over the rate that was set after the
    // attributes had been stored.
    EXPECT_EQ(setup->frameType, TTimeDomain::kFrames25);
}

} // namespace

TEST_F(ApplySetupTest, ARateChangeRedrawsTheEditors)
{
    // The program's desktop, which the redraw is posted to.
    auto* desktop = new UDesktop;
    FMessenger* messenger = FMessenger::instance();
    // Drops whatever is already waiting for the desktop, so a message found later can only come
    // from applySetup.
    messenger->cancelMessages(static_cast<CmObject*>(desktop), nullptr);
    setup->sampleRate = 48000.0f;
    ASSERT_TRUE(document->applySetup(true));
    EXPECT_TRUE(messenger->hasMessages(static_cast<CmObject*>(desktop)))
        << "the editors' redraw is posted to the desktop";
    // Removes the posted redraw before the desktop is released, so no message is left waiting for
    // an object that is gone.
    messenger->cancelMessages(static_cast<CmObject*>(desktop), nullptr);
    desktop->releaseRef();
}
