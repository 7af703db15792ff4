#pragma once
// The fixture of the MIDI viewers' tests: a time editor (0..60 s, 10 pixels
// a second) whose lane view is a MIDI viewer (or the key edit viewer) over
// one track with two MIDI parts, 10..20 s and 30..40 s, the first shown;
// the editor's controller has the insert length value of the MIDI editors.

#include "tessel/tests/editors/viewer/viewertesting.h"

#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidiviewer.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/quantize/plengthsnapvalue.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <string>
#include <vector>

namespace MidiViewerTesting
{

using TimeEditTesting::seconds;
using ViewerTesting::ViewRoot;

inline bool midiViewerInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The editor's controller with the insert length value the MIDI editors
// give it.
class MidiViewerController : public PTimeEditController
{
public:
    MidiViewerController() { insertLength = new PLengthSnapValue; }
    ~MidiViewerController() override { insertLength->releaseRef(); }
    UValue* findValue(const char8* name) override
    {
        if (name && std::string(name) == "lengthSnap") return insertLength;
        return PTimeEditController::findValue(name);
    }
    // The times the editor's cursor was shown at, in order.
    void showCursorTime(const TTime& time) override
    {
        shownCursor.push_back(time.seconds());
        PTimeEditController::showCursorTime(time);
    }
    PLengthSnapValue* insertLength = nullptr;
    std::vector<double> shownCursor;
};

// A MIDI viewer (or key edit viewer) that records what it would sound, in
// order: "play P vV Lms" for the track's audition of a note (the length in
// milliseconds of the part's seconds), "on P vV" and "off P" for the short
// preview; and what it asks of the scrub player. Its pitch under the mouse
// is the test's value when one is given.
template <class Viewer>
class Sounding : public Viewer
{
public:
    using Viewer::Viewer;
    std::vector<std::string> sounds;
    UValue* mouseNote = nullptr; // not held

    UValue* getMouseNoteValue() override { return mouseNote ? mouseNote : Viewer::getMouseNoteValue(); }

    // What the scrub player was asked, in order.
    struct Scrub
    {
        double from, to;
        bool forward;
        double speed;
        bool directionChanged;
        MEvent* part;
        MContext* trackContext;
    };
    std::vector<Scrub> scrubs;
    int32 scrubStops = 0;

protected:
    using ListenTarget = typename Viewer::ListenTarget;
    void playOnTrack(MMidiNote* note, MContext*) override
    {
        sounds.push_back("play " + std::to_string(note->getData1()) + " v" + std::to_string(note->getData2()) +
                         " " + std::to_string(static_cast<int>(note->getLength() * 1000.0 + 0.5)) + "ms");
    }
    void previewOnTrack(int32 pitch, int32 velocity, int32, bool on, MContext*) override
    {
        sounds.push_back(on ? "on " + std::to_string(pitch) + " v" + std::to_string(velocity)
                            : "off " + std::to_string(pitch));
    }
    void scrubOnTrack(const ListenTarget& target, double from, double to, bool forward, double speed,
                      bool directionChanged) override
    {
        scrubs.push_back({from, to, forward, speed, directionChanged, target.part, target.trackContext});
    }
    void stopScrubOnTrack(const ListenTarget&) override { ++scrubStops; }
};
using SoundingMidiViewer = Sounding<PMidiViewer>;
using SoundingKeyEditViewer = Sounding<PKeyEditViewer>;

class MidiViewerLane : public TimeEditTesting::TestLane
{
public:
    explicit MidiViewerLane(bool keyEditor) : TestLane(0.0, 1800.0), keyEditor(keyEditor) { viewHeight = 180; }
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        CmLinkedList none;
        // The key edit viewer is as tall as its pitch grid, scrolled in the lane.
        const URect viewRect(0, 0, local.getWidth(), keyEditor ? PKeyEditViewer::kGridHeight : viewHeight);
        viewer = keyEditor ? static_cast<PMidiViewer*>(new SoundingKeyEditViewer(viewRect, none))
                           : new SoundingMidiViewer(viewRect, none);
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, viewer, local, 0);
        return frame;
    }
    bool keyEditor;
    PMidiViewer* viewer = nullptr;
};

// A controller lane as the viewer sees it.
class MidiViewerTestLane : public IMidiViewerLane
{
public:
    MidiViewerTestLane(MEditUnit* unit, int32 kind, bool inUse) : unit(unit), kind(kind), inUse(inUse) {}
    MEditUnit* getLaneEditUnit() override { return unit; }
    bool isLaneInUse() const override { return inUse; }
    int32 getLaneKind() const override { return kind; }
    void redrawLane() override { ++redraws; }
    void followViewerContexts(MContext* current) override { followed.push_back(current); }
    MEditUnit* unit;
    std::vector<MContext*> followed;
    int32 kind;
    bool inUse;
    int32 redraws = 0;
};

// One track with two MIDI parts (10..20 s and 30..40 s), the first shown.
class MidiViewerTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        // The start-up first: it makes the program's transport device, which
        // the editor fixture then puts aside for the test's own and gives back.
        FInitializer::runAll();
        EditorTest::SetUp();
        midiController = new MidiViewerController;
        controller = midiController;
        lane = new MidiViewerLane(keyEditor());
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"viewer");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        ASSERT_NE(lane->viewer, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));

        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        midiViewerInsert(top, track);
        trackContent->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        for (int32 i = 0; i < 2; ++i)
        {
            parts[i] = new MMidiPartEvent(u"Part", TTimeDomain());
            parts[i]->setStart(10.0 + 20.0 * i);
            parts[i]->setLength(10.0);
            midiViewerInsert(trackContent, parts[i]);
            parts[i]->getChildNode()->setRoot(root);
            partContexts[i] = new MEditContext(*trackContext, parts[i]);
        }
        viewer()->addContext(partContexts[0]);
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        for (MEditContext* context : partContexts)
            context->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    template <class Event>
    Event* add(Event* event, int32 part = 0)
    {
        midiViewerInsert(parts[part]->getChildNode(), event);
        return event;
    }
    MMidiNote* note(double start, uint8 pitch, uint8 velocity = 100, int32 part = 0)
    {
        auto* made = new MMidiNote(pitch, velocity);
        made->setStart(start);
        made->setLength(1.0);
        return add(made, part);
    }
    // "CanInterpret", then "Interpret"; the two answers.
    std::pair<int32, int32> perform(const char8* category, const char8* name)
    {
        auto* action = new GAction(category, name);
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        const int32 asked = GCommandManager::ask(viewer(), query);
        FMessage run("Interpret");
        run.setObject("Action", action, 0);
        const int32 done = GCommandManager::ask(viewer(), run);
        action->release();
        return {asked, done};
    }
    int32 ask(const char8* category, const char8* name, bool interpret)
    {
        auto* action = new GAction(category, name);
        FMessage message(interpret ? "Interpret" : "CanInterpret");
        message.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(viewer(), message);
        action->release();
        return answer;
    }

    PMidiViewer* viewer() { return lane->viewer; }
    // What the viewer sounded.
    std::vector<std::string>& sounds()
    {
        if (auto* keys = dynamic_cast<SoundingKeyEditViewer*>(viewer())) return keys->sounds;
        return static_cast<SoundingMidiViewer*>(viewer())->sounds;
    }
    // The viewer's pitch under the mouse (not held; null: the editor's).
    void setMouseNoteValue(UValue* value)
    {
        if (auto* keys = dynamic_cast<SoundingKeyEditViewer*>(viewer()))
            keys->mouseNote = value;
        else
            static_cast<SoundingMidiViewer*>(viewer())->mouseNote = value;
    }
    // The lane view is a key edit viewer.
    virtual bool keyEditor() const { return false; }

    MidiViewerController* midiController = nullptr;
    MidiViewerLane* lane = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    MMidiPartEvent* parts[2] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContexts[2] = {};
};

} // namespace MidiViewerTesting
