#pragma once
// A project built in code for the play-order tests: a root with an arranger
// track in its track list, a hand-driven global transport (its clock and its
// ticks are the test's), and waits for the transport's commands that end at
// once, so that a stop and a start queued by the track are carried out by
// the test's next tick.

#include "tessel/tests/transport/transportfixture.h"

#include "base/object/finitializer.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/tplayorderengine.h"
#include "gui/controller/ucontroller.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/nodes/mdatanode.h"
#include "gui/application/gdocument.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/transformer/teternaltoprojecttransformer.h"

#include <atomic>
#include <vector>

namespace PlayOrderTesting
{

// Every reading a second later: a wait for the transport's commands gives
// up at once.
inline int64 hurriedMilliseconds()
{
    static std::atomic<int64> now{0};
    return now += 1000;
}

struct ChainEntry
{
    MPlayRangeEvent* range;
    int32 repeats;
    int32 flags = 0;
};

class ArrangerFixture : public TransportTesting::ManualTransportTest
{
protected:
    void SetUp() override
    {
        ManualTransportTest::SetUp();
        FInitializer::runAll();
        TGTransport::setMillisecondClock(hurriedMilliseconds);
        root = new MRoot(&document);
        // The active project, so that tracks attach and detach.
        MProject::instance()->addRoot(root);
        MProject::instance()->activateRoot(root);
        track = new MPlayRangeTrackEvent(root, MPlayRangeTrackEvent::trackName());
        track->setDomain(TTimeDomain::secondsDomain);
        track->addRef(); // the fixture's own, beside the track list's
        auto* insert = new MInsertCommand(track, root->getChildNode());
        MCommand::execute(insert, u"Add Track", root);
        insert->releaseRef();
    }

    void TearDown() override
    {
        TEternalToProjectTransformer::instance().setActive(nullptr);
        MProject::instance()->removeRoot(root);
        root->clearUpdateQueue();
        root->releaseRef();
        track->releaseRef();
        TGTransport::setMillisecondClock(nullptr);
        ManualTransportTest::TearDown();
    }

    MPlayRangeEvent* addRange(const char16* name, double start, double length)
    {
        auto* range = new MPlayRangeEvent;
        range->setName(name);
        range->setStart(start);
        range->setLength(length);
        MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(range);
        accessor->release();
        return range;
    }

    // Fills the active chain.
    void setChain(const std::vector<ChainEntry>& entries)
    {
        MPlayOrderList* chain = track->getActiveChain();
        chain->removeAll();
        for (const ChainEntry& entry : entries)
        {
            auto* item = new MPlayRangeListItem(entry.range, entry.repeats);
            item->setItemFlags(entry.flags);
            chain->append(item);
        }
    }

    // Play order on, in chain mode at step 0, the transport located there.
    TPlayOrderTrackEngine* chainEngine()
    {
        track->enableEngine(true);
        TPlayOrderTrackEngine* engine = track->getEngine();
        if (engine) engine->jumpToStep(0, true);
        tick();
        return engine;
    }

    static void runIdle() { UController::instance().idle(); }

    GDocument document;
    MRoot* root = nullptr;
    MPlayRangeTrackEvent* track = nullptr;
};

} // namespace PlayOrderTesting
