#pragma once
// Fixtures of the MIDI function tests: a project root over a tempo change,
// one track with parts, a test edit unit in the arrangement (selection
// mode) or in an editor, and helpers that run a menu action and read notes
// back in project ticks.

#include "../model/midiparttesting.h"
#include "tessel/tests/model/support/tempotesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidieditorlist.h"
#include "midi/setup/pmidisetup.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"

#include <memory>
#include <vector>

namespace FunctionTesting
{

using namespace MidiPartTesting;

// 120 BPM at tick 0, then a ramp to 240 BPM at tick 3840 (3 s).
struct TempoRamp
{
    TempoRamp() : tempo(new TLocalTempoTrack), signature(new TDefaultSignatureTrack)
    {
        tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
        tempo->addTab(new TTempoTab(0.25f, 3.0, 3840.0, TTempoTab::kRamp));
    }
    ~TempoRamp()
    {
        tempo->release();
        signature->release();
    }
    TempoRamp(const TempoRamp&) = delete;
    TempoRamp& operator=(const TempoRamp&) = delete;
    TLocalTempoTrack* tempo;
    TDefaultSignatureTrack* signature;
};

struct FunctionProject
{
    // Over the tempo map (120 BPM up to 2 s) or over the ramp.
    explicit FunctionProject(bool overRamp = false) : overRamp(overRamp)
    {
        tree.root->tempo = overRamp ? static_cast<Veltraxon::ITempoTrack*>(ramp.tempo) : map.tempoTrack();
        // A history whose clock moves on, so that no two runs unite.
        tree.root->testHistory->setClock(+[]
                                         {
                                             static int64 now = 0;
                                             return now += 10000;
                                         });
        rootContext = new MContext(tree.root);
        unit.root = tree.root;
        unit.firstContext = rootContext;
        unit.timeView = &view;
        view.setEnclosingViewer(&arrangement);
        MMidiEditFunctions::install();
        PMidiSetup::instance()->setQuantize(nullptr);
        PMidiSetup::QuantizeOptions& options = PMidiSetup::instance()->getQuantizeOptions();
        options = PMidiSetup::QuantizeOptions();
    }
    ~FunctionProject()
    {
        view.setCurrentSelection(nullptr);
        rootContext->releaseRef();
    }
    FunctionProject(const FunctionProject&) = delete;
    FunctionProject& operator=(const FunctionProject&) = delete;

    // A part of the domain (musical: ticks over the tempo map; else seconds)
    // at a start in its track's time (seconds) and a length in its own, without a quantize
    // setting of its own unless asked.
    MMidiPartEvent* addPart(bool musical, double start, double length, bool ownQuantize = false)
    {
        const TTimeDomain domain = overRamp ? TTimeDomain(ramp.tempo, ramp.signature) : map.musical();
        auto* part = new MMidiPartEvent(u"Part", musical ? domain : TTimeDomain());
        part->setStart(start);
        part->setLength(length);
        if (!ownQuantize) part->setQuantize(nullptr);
        insert(tree.lane, part);
        return part;
    }
    MMidiNote* addNote(MMidiPartEvent* part, double start, double length, int32 pitch = 60,
                       int32 velocity = 100, int32 channel = 0)
    {
        MMidiNote* n = note(start, length, pitch, velocity);
        n->setChannel(channel);
        insert(part->getChildNode(), n);
        return n;
    }
    void select(MEvent* event)
    {
        event->setSelected(true);
        unit.selected.push_back(event);
    }
    // Runs the menu entry: the dispatch answer.
    int32 run(const char8* name, bool checkOnly = false, const char8* category = "MIDI")
    {
        auto* action = new GAction(category, name);
        const int32 answer = MMidiPartEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    int32 undoCount() const { return tree.root->testHistory->countUndo(); }
    // Positions in project ticks through a context of the part.
    double ticksOf(MMidiPartEvent* part, double local)
    {
        MContext* parent = MContext::createContext(part->getParentNode());
        MContext content(*parent, part);
        const double ticks = content.localToMusical(local);
        parent->releaseRef();
        return ticks;
    }
    double localOf(MMidiPartEvent* part, double ticks)
    {
        MContext* parent = MContext::createContext(part->getParentNode());
        MContext content(*parent, part);
        const double local = content.musicalToLocal(ticks);
        parent->releaseRef();
        return local;
    }
    std::vector<MMidiEvent*> eventsOf(MMidiPartEvent* part)
    {
        std::vector<MMidiEvent*> out;
        for (MEvent* event : MidiPartTesting::eventsOf(part->getChildNode()))
            out.push_back(static_cast<MMidiEvent*>(event));
        return out;
    }

    bool overRamp;
    ModelTesting::TempoMap map;
    TempoRamp ramp;
    PartTree tree;
    MContext* rootContext;
    ModelTesting::TestEditUnit unit;
    ModelTesting::TestTimeView view;
    ModelTesting::TestTimeView arrangement;
};

} // namespace FunctionTesting
