#pragma once
// PMEAccessor: what a hosted MIDI effect plug-in sees of the host. It is the
// program's host object (`QebHostContext`, which also answers the host
// application interface and hands queries it cannot answer to the context
// installed before it) with the host classes, and adds the accessor
// interfaces of qebmidieffect.h for one effect: events, timing, the tempo
// and signature tracks, and an idle call. An event operation given no event
// answers the value its interface names for that case (2 for a result code).

#include "audio/plugins/host/qebhostcontext.h"
#include "audio/plugins/interface/qebmidieffect.h"
#include "base/notify/fhostclasses.h"

class PEvent;
class PMidiEffectPlugin;

class PMEAccessor : public CmObject,
                    public QebHostContext,
                    public FHostClasses,
                    public Veltraxon::IGuiController,
                    public Veltraxon::IMEAccessor3,
                    public Veltraxon::IMasterTrackInfo,
                    public Veltraxon::ITransportInfo2
{
    CM_DECLARE_CLASS_IDENTITY(PMEAccessor, CmObject)
    CmObject* clone() const override { return nullptr; }

    explicit PMEAccessor(PMidiEffectPlugin* effect);
    PMEAccessor(const PMEAccessor&) = delete;

    PMidiEffectPlugin* getEffect() const { return effect; }
    // The event behind a handle and the handle of an event.
    static PEvent* eventOf(Veltraxon::IMEEvent* handle);
    static Veltraxon::IMEEvent* handleOf(PEvent* event);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // The accessor lives as long as its effect, whatever the plug-in counts:
    // both answer 1 and change nothing (the effect ends it with releaseRef).
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // ----- IGuiController -----
    tresult idle() override;

    // ----- IMEAccessor -----
    // From the event reserve: the playback thread may call it.
    Veltraxon::IMEEvent* createEvent(int32 status, int32 data1, int32 data2, int32 length)
        QUIVRA_NONBLOCKING override;
    Veltraxon::IMEEvent* createSysexEvent(const uint8* bytes, int32 size) override;
    Veltraxon::IMEEvent* copyEvent(Veltraxon::IMEEvent* event) override;
    tresult releaseEvent(Veltraxon::IMEEvent* event) override;
    tresult sendEvent(Veltraxon::IMEEvent* event) override;
    tresult sendEventNow(Veltraxon::IMEEvent* event) override;
    tresult setTime(Veltraxon::IMEEvent* event, int32 ticks) override;
    int32 getTime(Veltraxon::IMEEvent* event) override;
    tresult setLength(Veltraxon::IMEEvent* event, int32 ticks) override;
    int32 getLength(Veltraxon::IMEEvent* event) override;
    tresult setLive(Veltraxon::IMEEvent* event, bool on) override;
    bool isLive(Veltraxon::IMEEvent* event) override;
    tresult setChannel(Veltraxon::IMEEvent* event, int32 channel) override;
    int32 getChannel(Veltraxon::IMEEvent* event) override;
    int32 getStatus(Veltraxon::IMEEvent* event) override;
    tresult setStatus(Veltraxon::IMEEvent* event, int32 status) override;
    int32 getData1(Veltraxon::IMEEvent* event) override;
    tresult setData1(Veltraxon::IMEEvent* event, int32 value) override;
    int32 getData2(Veltraxon::IMEEvent* event) override;
    tresult setData2(Veltraxon::IMEEvent* event, int32 value) override;
    int32 getData3(Veltraxon::IMEEvent* event) override;
    tresult setData3(Veltraxon::IMEEvent* event, int32 value) override;
    int32 getNoteExtra(Veltraxon::IMEEvent* event) override;
    tresult setNoteExtra(Veltraxon::IMEEvent* event, int32 value) override;
    int32 getMidiChannel() override;
    int32 getWakeupInterval() override;

    // ----- IMEAccessor2 -----
    tresult setWakeupInterval(int32 ticks) override;
    tresult getTimeInfo(int32 position, Veltraxon::METransportInfo* info) override;
    tresult setWantsWakeup(bool on) override;
    tresult sendToPlugDevice(Veltraxon::IMEEvent* event) override;

    // ----- IMEAccessor3 -----
    int32 getSysexSize(Veltraxon::IMEEvent* event) override;
    const uint8* getSysexData(Veltraxon::IMEEvent* event) override;
    tresult setNoteOffPending(Veltraxon::IMEEvent* event, bool on) override;
    bool isNoteOffPending(Veltraxon::IMEEvent* event) override;

    // ----- IMasterTrackInfo -----
    int32 getTicksPerQuarter() override { return 480; }
    int32 secondsToPosition(int32 seconds) override;
    int32 positionToSeconds(int32 position) override;
    int32 getTempoEventCount() override;
    tresult getTempoEvent(int32 index, int32* position, int32* tempoTimes100) override;
    int32 getTempoEventIndex(int32 position) override;
    tresult getSignature(int32 ticks, int32* bar, int32* beat, int32* tick) override;
    int32 signatureToPosition(int32 bar, int32 beat, int32 tick) override;
    int32 getSignatureEventCount() override;
    tresult getSignatureEvent(int32 index, int32* numerator, int32* denominator) override;
    int32 getSignatureEventIndex(int32 position) override;

    // ----- ITransportInfo2 -----
    int32 getPlayPosition() override;
    int32 getPositionQuarters() override;
    int32 getPositionMs() override;
    int32 getCursorMs() override;

private:
    PMidiEffectPlugin* effect;
};
