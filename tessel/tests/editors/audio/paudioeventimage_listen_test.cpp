// The listening tools over audio events: which tools scrub, the preview
// hook's three phases, the scrub tool's cursor, its edge drags and slips
// heard through the hook, and the presses that play or scrub the owner's
// audio while the button is held (a recording previewer stands in for the
// preview channel).
//
// The lane shows the content of a part at 10 px a second; audio events lie
// in rows 20..60. Clips are raw float files at 1000 frames a second, so a
// second of clip is 1000 frames.

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/preview/paudiopreviewer.h"
#include "audio/streams/audiostream.h"
#include "audiotesting.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiomanipulators.h"
#include "editors/audio/ppreviewhook.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/pslipeventmanipulator.h"
#include "editors/timeview/pspeakertool.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "tessel/tests/editors/timeview/meventimagetesting.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EventImageTesting;

namespace
{

// Presses the listening tools over audio events, or steps a preview hook through its phases, and
// reads from a recording previewer what would have been heard. The fixture builds the lane, makes
// a PAudioEventImage the view's image and swaps the recorder in for the program's previewer;
// createManipulator then runs a press, and the tests compare plays, scrubs, positions and stops.
// Positions are frame numbers, so at this clip rate 2.5 s is frame 2500. The installed previewer,
// the modifiers, the cursor and the slip modifier are program-wide, so whatever a test changes
// there can reach the next one.
constexpr float kListenClipRate = 1000.0f;

// Plays nothing: keeps what it was asked.
class ListenRecordingPreviewer : public CmObject, public Veltraxon::IAudioPreviewer
{
public:
    // Answers for the previewer interface itself and leaves every other id to CmObject.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPreviewer::iid))
        {
            // The caller receives a counted reference. The cast that follows matters because the
            // class has two bases, and the interface's address may differ from the object's.
            addRef();
            *obj = static_cast<Veltraxon::IAudioPreviewer*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases reach the same count, so a reference taken through the interface can be released
    // through the object.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Notes the request before deciding the answer, so a refused start is counted in plays too.
    // The test of refusal relies on that.
    bool play(AudioStream* stream, int64 from, int64 to, int64 length) override
    {
        plays.push_back({stream ? stream->className() : "", from, to, length});
        playing = !refuse;
        return playing;
    }
    // Uses the same record as play, with -1 for the end and the length, which a scrub does not
    // have.
    bool scrub(AudioStream* stream, int64 from) override
    {
        scrubs.push_back({stream ? stream->className() : "", from, -1, -1});
        playing = !refuse;
        return playing;
    }
    // Recorded whether or not anything plays, so a stray call after a refused start would be seen.
    bool setPosition(int64 frame) override
    {
        positions.push_back(frame);
        return playing;
    }
    // Counts every call, even when nothing is playing, so a second stop shows up as 2.
    void stop() override
    {
        ++stops;
        playing = false;
    }
    int32 getState() override { return playing ? kPlaying : 0; }
    int64 getSamplesPlayed() override { return played; }
    void setClient(CmObject* newClient) override { client = newClient; }
    CmObject* getClient() override { return client; }
    UValue* getVolumeValue() override { return &volume; }
    CmObject* getSubject() override { return this; }

    struct Play
    {
        // The class name is copied, not the stream pointer, so a test can read it after the stream
        // is gone. It is empty when no stream was given.
        std::string streamClass;
        int64 from;
        int64 to;
        int64 length;
    };
    std::vector<Play> plays;
    std::vector<Play> scrubs;
    std::vector<int64> positions;
    int32 stops = 0;
    bool playing = false;
    // Makes play and scrub answer false, as a previewer that cannot start.
    bool refuse = false;
    int64 played = 0;
    UFloatValue volume{0.0f, 1.0f};
    // A plain pointer; no reference is taken.
    CmObject* client = nullptr;
};

// Raw float clips in a temporary folder.
class ListenClips : public AudioTesting::AudioFileTest
{
public:
    // The file fixture is used here as a helper object and never run as a test, but the test
    // framework declares this function pure virtual, so it needs a body before an object can be
    // made.
    void TestBody() override {}
    // Opens the protected SetUp to ListenTest, which holds this object as a member.
    void open() { SetUp(); }
    // Releases the clips before the file fixture is torn down, since they are built on its files.
    // The list is emptied so that a second call would not release them again.
    void close()
    {
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        clips.clear();
        TearDown();
    }
    // Writes one float per frame, all 0.25, so a clip of 60000 frames holds 240000 bytes of
    // samples and lasts 60 s. The clip stays in the list and is released by close; callers only
    // borrow the pointer.
    PAudioClip* clip(const std::string& name, int64 frames)
    {
        std::vector<float> samples(static_cast<size_t>(frames), 0.25f);
        writeFile(name, AudioTesting::rawFile(1, 32, 2, kListenClipRate, frames,
                                              std::string(reinterpret_cast<const char*>(samples.data()),
                                                          samples.size() * sizeof(float))));
        // The base has to be named, because this class's own open, which takes no argument, hides
        // the one that takes a file name.
        auto* made = new PAudioClip(AudioFileTest::open(name));
        clips.push_back(made);
        return made;
    }

private:
    std::vector<PAudioClip*> clips;
};

class ListenTest : public EventImageTest
{
protected:
    // Registrars run before anything is built. The lane must exist before the audio image can be
    // attached to its view, and the clip helper must be open before addAudio writes a file.
    void SetUp() override
    {
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        // Read here and nowhere later, so a derived fixture has to set the flag in its
        // constructor.
        build(wholeTrack);
        clips.open();
        audioImage = new PAudioEventImage(view());
        view()->setViewImage(audioImage);
        // install returns the previewer that was there before, which TearDown needs to put it
        // back.
        programPreviewer = PAudioPreviewer::install(&previewer);
    }
    // The recorder is a member of the fixture, so the program's previewer is put back before it
    // goes away. The events on the lane refer to the clips, so the lane is torn down before the
    // clips are closed.
    void TearDown() override
    {
        PAudioPreviewer::install(programPreviewer);
        UController::instance().setModifiers(0);
        EventImageTest::TearDown();
        clips.close();
    }

    // An event on a 60 s clip, 2 s into it.
    MAudioEvent* addAudio(double start, double length, double offset = 2.0)
    {
        // The running number gives each event a file of its own, so a second event does not
        // overwrite the clip of the first.
        auto* event = new MAudioEvent(clips.clip("clip" + std::to_string(++made) + ".raw", 60000));
        event->setStart(start);
        event->setLength(length);
        event->setOffset(offset);
        insertEvent(content, event); // the node takes the reference
        return event;
    }
    // Selects the tool and presses at the point. The caller must release the manipulator returned,
    // which may be null when the press was used up inside the call.
    GManipulator* pressWith(GTool* given, Point at)
    {
        useTool(given);
        return image()->createManipulator(tool, at);
    }
    // Tests with isA, so hooks of a derived class count as well.
    static int32 countHooks(GManipulator* manipulator, const char* kind)
    {
        int32 found = 0;
        for (int32 i = 0; i < manipulator->countHooks(); ++i)
            if (manipulator->getHook(i)->isA(kind)) ++found;
        return found;
    }

    ListenClips clips;
    ListenRecordingPreviewer previewer;
    Veltraxon::IAudioPreviewer* programPreviewer = nullptr;
    PAudioEventImage* audioImage = nullptr; // the view's
    int32 made = 0;
    bool wholeTrack = false;
};

// The lane shows a whole track: its events may slip.
class ListenTrackTest : public ListenTest
{
protected:
    // The constructor runs before SetUp, which is where the flag is read.
    ListenTrackTest() { wholeTrack = true; }
};

} // namespace

TEST(ListeningTools, TheScrubToolAndTheSpeakerToolInModeOneScrub)
{
    PScrubTool scrub;
    PSpeakerTool speaker;
    // The second argument is the mode: 1 makes the speaker scrub, as setMode(1) does below for the
    // other one.
    PSpeakerTool scrubbingSpeaker(nullptr, 1);
    GSelectTool select;
    const struct
    {
        const GTool* tool;
        bool scrubs;
    } cases[] = {
        {&scrub, true}, {&speaker, false}, {&scrubbingSpeaker, true}, {&select, false}, {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isScrubTool(c.tool), c.scrubs) << (c.tool ? c.tool->className() : "none");
    speaker.setMode(1);
    EXPECT_TRUE(isScrubTool(&speaker)) << "the mode is read when asked";
}

// Phase 1 plays the clip from the content start (or end), 2 follows the
// event's content as it changes, 3 stops.
TEST_F(ListenTest, ThePreviewHookPlaysTheClipFromTheContentAndFollowsIt)
{
    // The event's content runs from 2.0 to 5.0 s of the clip, its offset plus its length.
    MAudioEvent* event = addAudio(10.0, 3.0);
    GManipulator phases;
    for (const bool useEnd : {false, true})
    {
        SCOPED_TRACE(useEnd ? "end" : "start");
        previewer.plays.clear();
        previewer.positions.clear();
        previewer.stops = 0;
        // Puts the offset back for each pass, as the pass before left it at 2.5.
        event->setOffset(2.0);
        PPreviewHook hook(context, event, useEnd);
        ASSERT_TRUE(hook.hasPreviewer());
        // The hook reads the phase from the manipulator it is given, so an otherwise empty one is
        // enough to drive it.
        phases.setPhase(1);
        hook.onManipulation(&phases, Point(0, 0));
        ASSERT_EQ(previewer.plays.size(), 1u);
        // From the start it is 2.0 s times 1000, or 2000; from the end 2.0 plus 3.0 s, or 5000.
        EXPECT_EQ(previewer.plays[0].from, useEnd ? 5000 : 2000);
        EXPECT_EQ(previewer.plays[0].to, 60000) << "on to the clip's end";
        event->setOffset(2.5);
        phases.setPhase(2);
        hook.onManipulation(&phases, Point(0, 0));
        ASSERT_EQ(previewer.positions.size(), 1u);
        // Moving the offset by half a second moves both ends of the content: 2500 for the start
        // and 5500 for the end.
        EXPECT_EQ(previewer.positions[0], useEnd ? 5500 : 2500);
        phases.setPhase(3);
        hook.onManipulation(&phases, Point(0, 0));
        EXPECT_EQ(previewer.stops, 1);
    }
}

TEST_F(ListenTest, APreviewHookWithoutSoundLeavesThePreviewerAlone)
{
    MAudioEvent* onFile = addAudio(10.0, 3.0);
    // A file with a rate and a length but a null path, so the clip on it looks complete and only
    // the sound is lacking.
    auto* file = new AudioFile(nullptr, true);
    file->setSampleRate(kListenClipRate);
    file->setFrameCount(1000);
    auto* fileless = new PAudioClip(file);
    file->releaseRef();
    // Never inserted into the lane, so the test releases it itself at the end, ahead of the clip
    // it uses.
    auto* noFile = new MAudioEvent(fileless);
    ViewEvent* other = addEvent(40.0, 2.0);
    previewer.refuse = true;
    PPreviewHook refused(context, onFile, false);
    // Calls the phases directly, without a manipulator. The one recorded play is the refused
    // attempt; after it, phases 2 and 3 must not reach the previewer.
    refused.update(1);
    refused.update(2);
    refused.update(3);
    EXPECT_EQ(previewer.plays.size(), 1u);
    EXPECT_TRUE(previewer.positions.empty()) << "a refused start drops the previewer";
    EXPECT_EQ(previewer.stops, 0);

    previewer.plays.clear();
    // One event whose clip has no file and one that is not an MAudioEvent. Neither hook may have a
    // previewer, and starting them must do nothing.
    for (MEvent* event : {static_cast<MEvent*>(noFile), static_cast<MEvent*>(other)})
    {
        PPreviewHook hook(context, event, false);
        EXPECT_FALSE(hook.hasPreviewer());
        hook.update(1);
    }
    // Takes the recorder out in the middle of the test; TearDown installs the program's previewer
    // again in any case.
    PAudioPreviewer::install(nullptr);
    PPreviewHook none(context, onFile, false);
    EXPECT_FALSE(none.hasPreviewer()) << "no previewer installed";
    EXPECT_TRUE(previewer.plays.empty());
    noFile->releaseRef();
    fileless->releaseRef();
}

// ---------------------------------------------------------------------------
// Presses of the listening tools

TEST_F(ListenTest, TheScrubCursorShowsCursor6OverAnEventOnlyWhenThatChanges)
{
    addAudio(10.0, 20.0); // x 100..300
    useTool(new PScrubTool(view()));
    const struct
    {
        Point at;
        bool over;
    } cases[] = {
        {Point(400, 40), false}, {Point(150, 40), true}, {Point(160, 40), true}, {Point(400, 40), false}};
    // The state is program-wide: over an event first, so the first case
    // is a change.
    image()->updateCursor(Point(150, 40));
    // Both cursors come with a reference, released at the end of the test.
    UCursor* six = UCursor::getCursor(6);
    UCursor* marker = UCursor::getCursor(3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.at.x);
        // Puts a known cursor up before each move. If it is still there afterwards, updateCursor
        // showed nothing new.
        UController::instance().setCursor(marker, view());
        EXPECT_TRUE(image()->updateCursor(c.at));
        UCursor* shown = UController::instance().getCursor();
        // The case at 160 follows one at 150, both over the event, so the state does not change
        // and the marker stays. The cases at 400 each follow a point over the event and must show
        // a cursor that is neither of the two.
        if (c.at.x == 160)
            EXPECT_EQ(shown, marker) << "unchanged: nothing is shown again";
        else if (c.over)
            EXPECT_EQ(shown, six);
        else
            EXPECT_TRUE(shown != six && shown != marker);
    }
    marker->releaseRef();
    six->releaseRef();
}

TEST_F(ListenTest, AScrubbedEdgeSizesWithoutSnappingAndIsHeardFromThatEdge)
{
    MAudioEvent* event = addAudio(10.0, 20.0); // x 100..300
    view()->getSelection()->add(event);
    // The points lie 2 pixels inside the right and left edges, at 298 and 102, near the bottom of
    // the row. The last case repeats the right edge with modifier 2, which still sizes the event
    // but without the preview hook.
    const struct
    {
        Point at;
        int32 modifiers;
        bool end;
        bool heard;
    } cases[] = {
        {Point(298, 57), 0, true, true}, {Point(102, 57), 0, false, true}, {Point(298, 57), 2, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.at.x) + " modifiers " + std::to_string(c.modifiers));
        UController::instance().setModifiers(c.modifiers);
        GManipulator* manipulator = pressWith(new PScrubTool(view()), c.at);
        ASSERT_NE(manipulator, nullptr);
        ASSERT_TRUE(manipulator->isA("GSizeManipulator"));
        // Reading the flags through the cast relies on the fatal kind check just above.
        const uint32 flags = static_cast<GSizeManipulator*>(manipulator)->getSizeFlags();
        EXPECT_EQ((flags & GSizeManipulator::kRight) != 0, c.end);
        EXPECT_EQ(countHooks(manipulator, "PPreviewHook"), c.heard ? 1 : 0);
        if (c.heard)
        {
            EXPECT_TRUE(flags & GSizeManipulator::kNoSnapping);
            for (int32 i = 0; i < manipulator->countHooks(); ++i)
            {
                GManipulationHook* hook = manipulator->getHook(i);
                if (!hook->isA("PPreviewHook")) continue;
                // The hook has to listen at the edge being dragged: the end for the right edge,
                // the start for the left one.
                EXPECT_EQ(static_cast<PPreviewHook*>(hook)->usesEnd(), c.end);
            }
        }
        manipulator->releaseRef();
    }
}

// The speaker plays the part's audio from the clicked time while the button
// is held, then the transport locates there.
TEST_F(ListenTest, TheSpeakerPlaysTheOwnersAudioFromTheClickWhileTheButtonIsHeld)
{
    addAudio(10.0, 20.0); // x 100..300
    useTool(new PSpeakerTool(view()));
    script(150, 40, {150, 150, 150});
    bool followedWhilePlaying = true;
    // Copies the scripted step before it is replaced, and the new function captures that copy by
    // value; calling timeline.step from inside would call itself.
    auto scripted = timeline.step;
    timeline.step = [&, scripted](int pass)
    {
        followedWhilePlaying =
            followedWhilePlaying && (controller->getStateFlags() & PTimeEditController::kPointFollow);
        scripted(pass);
    };
    // The whole hold runs inside this call, pass by pass, and the speaker has stopped when it
    // returns. There is nothing left to drag, so the result is null.
    GManipulator* manipulator = image()->createManipulator(tool, Point(150, 40));
    EXPECT_EQ(manipulator, nullptr);
    ASSERT_EQ(previewer.plays.size(), 1u);
    EXPECT_EQ(previewer.plays[0].streamClass, "PSegmentPreviewStream");
    // The previewed stream counts in the project's sample rate, not the clip's 1000 frames a
    // second. The tolerance of one frame leaves room for rounding.
    const double clicked = timeAt(150);
    EXPECT_NEAR(static_cast<double>(previewer.plays[0].from), clicked * root->getSampleRate(), 1.0)
        << "the project's frames from the part's start";
    // The event starts at 10 s and lasts 20 s, so its end is at 30 s.
    EXPECT_NEAR(static_cast<double>(previewer.plays[0].to), 30.0 * root->getSampleRate(), 1.0)
        << "the part's audio up to the event's end";
    EXPECT_GT(timeline.passes, 4) << "played while the button was held";
    EXPECT_EQ(previewer.stops, 1);
    EXPECT_NEAR(device->getPosition(), clicked, 1e-6) << "the transport located to the click";
    EXPECT_TRUE(followedWhilePlaying) << "the editor's cursor is the speaker's while it plays";
    EXPECT_FALSE(controller->getStateFlags() & PTimeEditController::kPointFollow) << "and given back after";

    // Without a previewer nothing plays and nothing is located.
    PAudioPreviewer::install(nullptr);
    // Moves the transport to a known place away from the click, so an unwanted locate would be
    // noticed.
    device->locate(TimeEditTesting::seconds(1.0), 0);
    script(200, 40, {200});
    EXPECT_EQ(image()->createManipulator(tool, Point(200, 40)), nullptr);
    EXPECT_NEAR(device->getPosition(), 1.0, 1e-6);
}

// Elsewhere the scrub tool scrubs: every move of the pointer moves the
// scrub, the project cursor follows and the release locates to the last
// time.
TEST_F(ListenTest, TheScrubToolScrubsTheOwnersAudioUnderThePointer)
{
    MAudioEvent* scrubbed = addAudio(10.0, 20.0); // x 100..300
    MAudioEvent* elsewhere = addAudio(40.0, 5.0);
    for (const int32 kind : {0, 1})
    {
        // An event selection follows the scrub.
        view()->getSelection()->removeAll();
        // Selects an event far from the press, to show that the press drops the old selection and
        // takes the event under the pointer instead.
        view()->getSelection()->add(elsewhere);
        SCOPED_TRACE(kind == 0 ? "scrub tool" : "speaker tool in mode 1");
        previewer.scrubs.clear();
        previewer.positions.clear();
        previewer.stops = 0;
        // The cast gives both branches of the conditional a common type; two unrelated tool
        // pointers would not compile.
        useTool(kind == 0 ? static_cast<GTool*>(new PScrubTool(view())) : new PSpeakerTool(view(), 1));
        // The pointer goes to 160, stays there for one step and then moves to 140. Only the two
        // real moves may reach the previewer, which is why two positions are expected below.
        script(150, 40, {160, 160, 140});
        GManipulator* manipulator = image()->createManipulator(tool, Point(150, 40));
        ASSERT_NE(manipulator, nullptr);
        // The scrub has already run and stopped inside the call. In contrast to the playing
        // speaker, the press still returns an object, and the test must release it.
        EXPECT_TRUE(manipulator->isA("GNullManipulator"));
        manipulator->releaseRef();
        EXPECT_TRUE(previewer.plays.empty()) << "nothing plays on from the click";
        ASSERT_EQ(previewer.scrubs.size(), 1u);
        EXPECT_NEAR(static_cast<double>(previewer.scrubs[0].from), timeAt(150) * root->getSampleRate(), 1.0);
        ASSERT_EQ(previewer.positions.size(), 2u) << "a pointer that stays does not move the scrub";
        EXPECT_NEAR(static_cast<double>(previewer.positions[0]), timeAt(160) * root->getSampleRate(), 1.0);
        EXPECT_NEAR(static_cast<double>(previewer.positions[1]), timeAt(140) * root->getSampleRate(), 1.0);
        EXPECT_EQ(previewer.stops, 1);
        // The locate uses the last pointer position, 140, not the place of the press at 150.
        EXPECT_NEAR(device->getPosition(), timeAt(140), 1e-6);
        EXPECT_FALSE(view()->getSelection()->contains(elsewhere)) << "emptied at the press";
        EXPECT_TRUE(view()->getSelection()->contains(scrubbed)) << "the events under the pointer";
    }
}

// Shift and Command slip the content, heard from its start; in edit mode
// with the transport stopped the project cursor follows too.
TEST_F(ListenTrackTest, AScrubbedSlipIsHeardAndInEditModeFollowedByTheProjectCursor)
{
    MAudioEvent* event = addAudio(10.0, 20.0);
    // Binds the slip to modifier value 5 for the whole program, so the binding is set back to 0 at
    // the end of the test. The modifiers set next are cleared by TearDown.
    GTool::setSelectToolModifier("Slip Event", 5);
    UController::instance().setModifiers(5);
    for (const bool editMode : {false, true})
    {
        SCOPED_TRACE(editMode ? "edit mode" : "plain");
        // Set before the press, because the hooks are counted on the manipulator as soon as the
        // press has made it.
        device->setParameterValue(TransportDevice::kEditMode, editMode ? 1 : 0);
        GManipulator* manipulator = pressWith(new PScrubTool(view()), Point(150, 40));
        ASSERT_NE(manipulator, nullptr);
        ASSERT_TRUE(manipulator->isA("PSlipEventManipulator")) << manipulator->className();
        EXPECT_EQ(static_cast<PSlipEventManipulator*>(manipulator)->getSlipEvent(), event);
        EXPECT_EQ(countHooks(manipulator, "PPreviewHook"), 1);
        // The preview hook is there in both passes; edit mode adds this second hook and does not
        // replace the first.
        EXPECT_EQ(countHooks(manipulator, "PAESlipEditModeHook"), editMode ? 1 : 0);
        manipulator->releaseRef();
    }
    device->setParameterValue(TransportDevice::kEditMode, 0);
    GTool::setSelectToolModifier("Slip Event", 0);
}
