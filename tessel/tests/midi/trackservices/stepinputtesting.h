/*
 * Builds a small project in memory and feeds a step input with made-up key events. StepProject
 * wires tempo, tree, track, part and edit contexts together, then hands the part's context, the
 * quarter-note grid and the cursor to its Informer, which answers the step input's questions and
 * records what it is told. play() passes one event in and then empties the messenger's queue, so
 * messages posted for a key have been delivered when press() or lift() returns. The MIDI options
 * belong to a shared setup, so a project notes four of them when built and puts them back when
 * destroyed.
 */
#pragma once
// Fixtures of the step input tests: a project at 120 BPM (a quarter note is
// 0.5 s) with one MIDI track holding one part, the part's edit context under
// the track's, and an informer that keeps a cursor and counts its notices.

#include "../model/midiparttesting.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "midi/trackservices/pmidistepinput.h"
#include "model/contexts/mcontext.h"
#include "model/quantize/mgridquantize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StepInputTesting
{

using namespace MidiPartTesting;

class Informer : public IMidiStepInputInformer
{
public:
    MEditContext* getEditContext() override { return context; }
    TTime getCursorTime() override { return cursor; }
    void setCursorTime(const TTime& time) override
    {
        cursor = time;
        ++cursorMoves;
    }
    void stepInputChanged(bool on) override { changes.push_back(on); }
    MMidiQuantize* getStepGrid() override { return grid; }

    double cursorSeconds() const { return cursor.seconds(); }
    // Moves the cursor without counting, so cursorMoves holds only the moves made through the
    // interface.
    void placeCursor(double seconds) { cursor = TTime(TTimeDomain::secondsDomain, seconds); }

    MEditContext* context = nullptr;
    MMidiQuantize* grid = nullptr;
    TTime cursor;
    int32 cursorMoves = 0;
    std::vector<bool> changes;
};

// The part starts at kPartStart and lasts kPartLength seconds (two bars of
// 4/4), linear or musical.
struct StepProject
{
    static constexpr double kPartStart = 1.0;
    static constexpr double kPartLength = 4.0;
    static constexpr double kStep = 0.5;

    explicit StepProject(bool musical = false) : tempo(120.0)
    {
        // The root borrows the address of the tempo member; the destructor takes it back.
        tree.root->tempo = &tempo;
        // A history whose clock moves on, so that no two actions unite.
        tree.root->testHistory->setClock(+[]
                                         {
                                             // Static, so time keeps growing from one project to
                                             // the next: 10000, 20000 and so on.
                                             static int64 now = 0;
                                             return now += 10000;
                                         });
        trackEvent = MMidiTrackEvent::create(tree.root);
        // The project's own reference keeps the pointer valid even if the event is taken out of
        // the tree; the destructor gives it back.
        trackEvent->retain();
        insert(tree.top, trackEvent);
        const TTimeDomain domain =
            musical ? TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(&tempo), nullptr) : TTimeDomain();
        part = new MMidiPartEvent(u"Part", domain);
        part->setStart(kPartStart);
        // A musical length is in ticks: at 120 BPM, 4.0 s are 8 quarters of 480 ticks, which is
        // 4.0 * 960 = 3840.
        part->setLength(musical ? kPartLength * 960.0 : kPartLength);
        part->setQuantize(nullptr);
        part->retain();
        insert(trackEvent->getChildNode(), part);

        rootContext = new MEditContext(tree.root);
        // Each context is built on the one above it, so they are made from the root down and
        // released from the part up.
        trackContext = new MEditContext(*rootContext, trackEvent);
        partContext = new MEditContext(*trackContext, part);
        grid.setGrid(2); // quarter notes
        informer.context = partContext;
        informer.grid = &grid;
        informer.placeCursor(kPartStart);
        PMidiSetup* setup = PMidiSetup::instance();
        // A name the setup does not know is not saved, so the destructor looks up only names that
        // were found here.
        for (const char8* name : {"pitchFilter", "onVeloFilter", "offVeloFilter", "moveInsertMode"})
            if (UValue* value = setup->findValue(name)) saved.emplace_back(name, value->getValue());
    }
    ~StepProject()
    {
        for (const auto& [name, was] : saved)
            PMidiSetup::instance()->findValue(name.c_str())->setValue(was);
        // Queued messages go out while the part, the contexts and the tree still exist; later they
        // would arrive after the objects are released.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        part->releaseRef();
        trackEvent->releaseRef();
        tree.root->tempo = nullptr;
    }
    StepProject(const StepProject&) = delete;
    StepProject& operator=(const StepProject&) = delete;

    // The assertion ends only this helper: with an unknown name the test is marked failed but runs
    // on.
    static void setOption(const char8* name, int32 value)
    {
        UValue* option = PMidiSetup::instance()->findValue(name);
        ASSERT_NE(option, nullptr) << name;
        option->setValue(value);
    }

    MMidiTrack* track() const { return trackEvent->getMidiTrack(); }
    // A note in global seconds.
    MMidiNote* addNote(double start, double length, int32 pitch = 60)
    {
        const double local = partContext->toLocalTime(start);
        // Both ends are converted and subtracted, because toLocalTime maps positions, not lengths.
        MMidiNote* made = note(local, partContext->toLocalTime(start + length) - local, pitch);
        insert(part->getChildNode(), made);
        return made;
    }
    // The class check comes before the cast, so other kinds of events in the part are left out.
    std::vector<MMidiNote*> notes() const
    {
        std::vector<MMidiNote*> out;
        for (MEvent* event : eventsOf(part->getChildNode()))
            if (event->isA("MMidiNote")) out.push_back(static_cast<MMidiNote*>(event));
        return out;
    }
    double startOf(MEvent* event) const { return partContext->getEventStart(event); }
    double endOf(MEvent* event) const { return partContext->getEventEnd(event); }
    int32 actions() const { return tree.root->testHistory->countUndo(); }
    // The title of the action that undo would take back next, or an empty text when there is none.
    std::u16string lastAction() const
    {
        GAction* action = tree.root->testHistory->getUndoAction();
        return action ? std::u16string(action->getTitle().text16()) : std::u16string();
    }

    // Declared ahead of tree, so it outlives the tree whose root points to it.
    FixedTempo tempo;
    PartTree tree;
    MMidiTrackEvent* trackEvent;
    MMidiPartEvent* part;
    MEditContext* rootContext;
    MEditContext* trackContext;
    MEditContext* partContext;
    MGridQuantize grid;
    Informer informer;
    std::vector<std::pair<std::string, int32>> saved;
};

// A key as the MIDI input hands it on, delivered on this thread.
inline void play(PMidiStepInput& input, uint8 status, int32 pitch, int32 velocity)
{
    PMidiEvent event(status, static_cast<uint8>(pitch), static_cast<uint8>(velocity));
    input.onMidiEvent(0, &event);
    FMessenger::instance()->deliverMessages();
}

// 0x90 is a note-on and 0x80 a note-off, both on the first MIDI channel; the velocity of lift() is
// the release velocity.
inline void press(PMidiStepInput& input, int32 pitch, int32 velocity = 100) { play(input, 0x90, pitch, velocity); }
inline void lift(PMidiStepInput& input, int32 pitch, int32 velocity = 40) { play(input, 0x80, pitch, velocity); }

} // namespace StepInputTesting
