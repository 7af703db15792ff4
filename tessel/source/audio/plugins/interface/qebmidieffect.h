#pragma once
// The binary interface between the host and MIDI effect plug-ins: components
// of the category "Midi Module Class" that answer `IMidiEffect`.
//
// The host hands the plug-in every event of its slot (`takeEvent`) and then
// asks it to process the slice; the plug-in sends what it makes back through
// the accessor it was initialised with. Events are opaque handles to the
// plug-in: it reads and changes them only through the accessor, and an event
// it is handed lives only for that call (it copies what it keeps). Times are
// integer ticks, 480 per quarter note. The accessor also answers
// `IMasterTrackInfo`, `ITransportInfo2` and `IGuiController`, and parameters
// go through the interfaces of base/plugins/fplugstate.h (the list) and
// gui/pluginhost/iplugbinding.h (the listener link), as for every plug-in
// object. Virtual functions are declared in their published slot order;
// identifiers are inline constants, so that a plug-in module needs no symbol
// of the host's libraries.

#include "base/object/funknown.h"
#include "base/object/iids.h"

#include <cstddef>

namespace Veltraxon
{

// An event as the plug-in sees it.
class IMEEvent;

#pragma pack(push, 4)

struct MEPlugInfo
{
    static constexpr int32 kHasEditor = 1;
    static constexpr int32 kHasInspector = 2;

    // 8 on entry (the record's size).
    int32 size;
    int32 flags;
};

// The transport and the musical position of one tick position.
struct METransportInfo
{
    int32 tempo;
    int32 position;
    int32 clockStart;
    int32 reserved[3];
    int32 barStart;
    int32 bar;
    int32 beat;
    int32 ticksInBeat;
    int16 numerator;
    int16 denominator;
};

#pragma pack(pop)

static_assert(sizeof(MEPlugInfo) == 8);
static_assert(sizeof(METransportInfo) == 44);
static_assert(offsetof(METransportInfo, barStart) == 24);
static_assert(offsetof(METransportInfo, numerator) == 40);

// Result codes of the accessor's event operations: 2 for a null event.
constexpr tresult kMENoEvent = 2;
constexpr tresult kMEReleaseFailed = 4;

class IMEAccessor : public FUnknown
{
public:
    // Null for a status above 239.
    virtual IMEEvent* createEvent(int32 status, int32 data1, int32 data2, int32 length) = 0;
    virtual IMEEvent* createSysexEvent(const uint8* bytes, int32 size) = 0;
    virtual IMEEvent* copyEvent(IMEEvent* event) = 0;
    virtual tresult releaseEvent(IMEEvent* event) = 0;
    // Into the slot's time-ordered output; the plug-in keeps its reference.
    virtual tresult sendEventLater(IMEEvent* event) = 0;
    virtual tresult sendEventNow(IMEEvent* event) = 0;
    virtual tresult setTime(IMEEvent* event, int32 ticks) = 0;
    virtual int32 getTime(IMEEvent* event) = 0;
    virtual tresult setLength(IMEEvent* event, int32 ticks) = 0;
    virtual int32 getLength(IMEEvent* event) = 0;
    virtual tresult setImmediate(IMEEvent* event, bool on) = 0;
    virtual bool isImmediate(IMEEvent* event) = 0;
    virtual tresult setChannel(IMEEvent* event, int32 channel) = 0;
    virtual int32 getChannel(IMEEvent* event) = 0;
    virtual int32 getStatus(IMEEvent* event) = 0;
    virtual tresult setStatus(IMEEvent* event, int32 status) = 0;
    virtual int32 getData1(IMEEvent* event) = 0;
    virtual tresult setData1(IMEEvent* event, int32 value) = 0;
    virtual int32 getData2(IMEEvent* event) = 0;
    virtual tresult setData2(IMEEvent* event, int32 value) = 0;
    // The fourth byte: a note-off's release velocity.
    virtual int32 getData3(IMEEvent* event) = 0;
    virtual tresult setData3(IMEEvent* event, int32 value) = 0;
    virtual int32 getNoteAttribute(IMEEvent* event) = 0;
    virtual tresult setNoteAttribute(IMEEvent* event, int32 value) = 0;
    virtual int32 getTrackChannel() = 0;
    // Milliseconds.
    virtual int32 getWakeupPeriod() = 0;

    static constexpr FUID iid = FUID::fromHex("1208AC0B772F4E76BC973278ED05C021");

protected:
    ~IMEAccessor() = default;
};

class IMEAccessor2 : public IMEAccessor
{
public:
    // Ticks between two wake-ups.
    virtual tresult setWakeupPeriod(int32 ticks) = 0;
    virtual tresult getTransportInfo(int32 position, METransportInfo* info) = 0;
    virtual tresult setPlayInStop(bool on) = 0;
    // Out through the shared "MIDI Plug-Ins Port"; the event is released.
    virtual tresult sendToPlugInPort(IMEEvent* event) = 0;

    static constexpr FUID iid = FUID::fromHex("D291646481FF447E98C527FE6B7B0B61");

protected:
    ~IMEAccessor2() = default;
};

class IMEAccessor3 : public IMEAccessor2
{
public:
    virtual int32 getSysexSize(IMEEvent* event) = 0;
    virtual const uint8* getSysexData(IMEEvent* event) = 0;
    // A note-on whose note-off follows as an event of its own.
    virtual tresult setSeparateOff(IMEEvent* event, bool on) = 0;
    virtual bool hasSeparateOff(IMEEvent* event) = 0;

    static constexpr FUID iid = FUID::fromHex("6AFC18C65BBF4E8585807DC4498989FD");

protected:
    ~IMEAccessor3() = default;
};

class IMasterTrackInfo : public FUnknown
{
public:
    virtual int32 ticksPerQuarter() = 0;
    virtual int32 secondsToTicks(double seconds) = 0;
    virtual int32 ticksToSeconds(double ticks) = 0;
    virtual int32 countTempoEvents() = 0;
    // 0 found, 1 not found.
    virtual tresult getTempoEvent(int32 index, int32* position, int32* tempoTimes100) = 0;
    virtual int32 getTempoIndex(int32 position) = 0;
    virtual tresult getMusicalPosition(int32 ticks, int32* bar, int32* beat, int32* tick) = 0;
    virtual int32 getTicksOf(int32 bar, int32 beat, int32 tick) = 0;
    virtual int32 countSignatureEvents() = 0;
    virtual tresult getSignatureEvent(int32 index, int32* numerator, int32* denominator) = 0;
    virtual int32 getSignatureIndex(int32 position) = 0;

    static constexpr FUID iid = FUID::fromHex("D2F08AA52036408B96BD0CA9C9AE8E66");

protected:
    ~IMasterTrackInfo() = default;
};

class ITransportInfo : public FUnknown
{
public:
    virtual int32 getPlayPosition() = 0;
    virtual int32 getTransportTicks() = 0;
    virtual int32 getTransportMilliseconds() = 0;

    static constexpr FUID iid = FUID::fromHex("4F2673A4EB7546FD8DDE344C8B4769B1");

protected:
    ~ITransportInfo() = default;
};

class ITransportInfo2 : public ITransportInfo
{
public:
    virtual int32 getCursorMilliseconds() = 0;

    static constexpr FUID iid = FUID::fromHex("82DCB964D1E84FF89091884080DB732E");

protected:
    ~ITransportInfo2() = default;
};

class IGuiController : public FUnknown
{
public:
    // Runs the host's idle processing.
    virtual tresult idle() = 0;

    static constexpr FUID iid = kIGuiControllerIid;

protected:
    ~IGuiController() = default;
};

// What a MIDI effect plug-in answers.
class IMidiEffect : public FUnknown
{
public:
    static constexpr int32 kInsert = 0;
    static constexpr int32 kSend = 1;
    static constexpr int32 kOtherSlot = 2;

    virtual tresult initialize(IMEAccessor3* accessor) = 0;
    virtual tresult terminate() = 0;
    virtual tresult getInformation(MEPlugInfo* info) = 0;
    virtual tresult setSlotKind(int32 kind) = 0;
    // The event lives for this call only.
    virtual tresult takeEvent(IMEEvent* event) = 0;
    virtual tresult process(int32 from, int32 to, bool immediate) = 0;
    virtual tresult locate(int32 position) = 0;
    virtual tresult cycle(int32 start, int32 length) = 0;
    virtual tresult stop(int32 position) = 0;
    virtual tresult start(int32 position) = 0;

    static constexpr FUID iid = FUID::fromHex("669F3932B164483E979FFC0EA8404194");

protected:
    ~IMidiEffect() = default;
};

} // namespace Veltraxon
