#pragma once
// Tempo fixtures: a stand-alone map with one tempo change (TempoMap), and a
// project whose own tempo track the tests edit through accessors and
// commands (TempoProject).
//
// TempoMap: 120 beats per minute up to 2 s (tick 1920), 60 from there on,
// with a 4/4 signature.

#include "base/notify/fhostclasses.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/clock/ttimer.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

namespace ModelTesting
{

class TempoMap
{
public:
    static constexpr double kChangeSeconds = 2.0;
    static constexpr double kChangeTicks = 1920.0;

    TempoMap() : tempo(new TLocalTempoTrack), signature(new TDefaultSignatureTrack)
    {
        tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
        tempo->addTab(new TTempoTab(1.0f, kChangeSeconds, kChangeTicks, TTempoTab::kJump));
    }
    ~TempoMap()
    {
        tempo->release();
        signature->release();
    }
    TempoMap(const TempoMap&) = delete;
    TempoMap& operator=(const TempoMap&) = delete;

    Veltraxon::ITempoTrack* tempoTrack() const { return tempo; }
    Veltraxon::ISignatureTrack* signatureTrack() const { return signature; }
    TTimeDomain musical() const { return TTimeDomain(tempoTrack(), signatureTrack()); }

private:
    TLocalTempoTrack* tempo;
    TDefaultSignatureTrack* signature;
};

// A project root with its tempo and signature tracks and its history, made
// active so that edits go through undoable commands.
struct TempoProject
{
    TempoProject() : root(new MRoot(&document)) { root->markActivated(); }
    ~TempoProject()
    {
        root->clearUpdateQueue();
        root->releaseRef();
    }
    TempoProject(const TempoProject&) = delete;
    TempoProject& operator=(const TempoProject&) = delete;

    MTempoTrackEvent* tempo() const { return root->getTempoTrackEvent(); }
    MTempoTrackNode* tempoNode() const { return tempo()->getTempoNode(); }

    // Inserts a tempo event through a writing accessor (no history).
    void addTempo(double ppq, float bpm, int32 function) const
    {
        MAccessor* accessor = tempoNode()->createAccessor(MAccessor::kWrite);
        auto* event = new MTempoEvent(ppq, bpm, function);
        if (!accessor->insert(event)) event->releaseRef();
        accessor->releaseRef();
    }
    // Replaces the map by these events, the first at 0 taking its tempo.
    struct Point
    {
        double ppq;
        float bpm;
        int32 function;
    };
    void setMap(std::initializer_list<Point> points) const
    {
        MAccessor* accessor = tempoNode()->createAccessor(MAccessor::kWrite);
        accessor->removeAll();
        for (const Point& point : points)
        {
            auto* event = new MTempoEvent(point.ppq, point.bpm, point.function);
            if (!accessor->insert(event)) event->releaseRef();
        }
        accessor->releaseRef();
    }

    GDocument document;
    MRoot* root;
};

// The global transport for one test, driven by hand: its clock starts no
// thread, and a locate is carried out at once by one tick.
class HandTransport
{
public:
    HandTransport()
    {
        FHostClasses::runRegistrars();
        transport = new TGTransport;
        transport->startClock(&timer);
    }
    ~HandTransport() { transport->releaseRef(); }
    HandTransport(const HandTransport&) = delete;
    HandTransport& operator=(const HandTransport&) = delete;

    static TTime seconds(double value) { return TTime(TTimeDomain::secondsDomain, value); }
    void locate(double position) const
    {
        transport->locate(seconds(position));
        transport->tick();
    }
    void setLocators(double left, double right) const
    {
        transport->setLocators(seconds(left), seconds(right));
    }
    TGTransport* get() const { return transport; }

private:
    class Timer : public TTimer
    {
    public:
        bool start() override { return true; }
        bool stop() override { return true; }
        double getSystemTime() override { return 1000.0; }
    };
    Timer timer;
    TGTransport* transport;
};

} // namespace ModelTesting
