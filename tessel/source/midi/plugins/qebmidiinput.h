#pragma once
// The MIDI ports of a plug-in device: one input per event bus of the plug-in
// and one output per event output bus.
//
// Events reach an input from any thread that delivers MIDI (the input
// thread, the players, a flush), while the thread that processes the plug-in
// collects them before each block. No side ever waits for another: a
// delivering thread only claims a cell of a bounded lock-free queue; the
// collector moves what arrived into its time-ordered list of 4096 nodes and
// hands what is due to the block. Every other operation on that list (a
// flush, a reset) takes the collector's try-lock: a collection that finds it
// taken gets no events for that block and delivers them with the next; a
// flush that finds it taken is handed to the next collection, which runs it
// on exactly the events that had arrived before the flush. At most 4096
// events are pending; further ones are dropped.
//
// Events leave the processing thread without being released there (the
// event pool locks): collected events go to a retire ring that the next
// delivery, flush, idle pass or the destructor releases. System exclusive
// events stay referenced until the next collection, so that their bytes stay
// valid during the block.
//
// An event's start becomes a sample position with the port's rate, and its
// position in quarter notes is taken from the tempo map when it arrives, so
// the plug-in gets a musical position that is one.

#include "audio/plugins/device/qebeventports.h"
#include "midi/pmidiport.h"
#include "transport/transport/itransport.h"

#include <atomic>
#include <memory>

class ASynthSlot;
class FMessage;
class QebEditController;
class PMidiEvent;
class PSysexEvent;

namespace Veltraxon::Qeb
{
struct DataEvent;
}

// The pending events of one input (see above).
class QebMidiEventList
{
public:
    static constexpr int32 kNodes = 4096;

    struct Item
    {
        PMidiEvent* event = nullptr; // one reference
        int64 start = 0;             // samples
        double quarters = 0.0;
        int32 length = 0; // samples
        // A system exclusive event's bytes, read when it arrived.
        const uint8* sysex = nullptr;
        int32 sysexLength = 0;
        uint8 flag = 0;
    };

    QebMidiEventList();
    QebMidiEventList(const QebMidiEventList&) = delete;
    QebMidiEventList& operator=(const QebMidiEventList&) = delete;
    // Releases every event it still holds.
    virtual ~QebMidiEventList();

    // Any thread, never waits: takes over the item's reference. False (the
    // reference released) when 4096 events are pending.
    virtual bool addEvent(const Item& item);
    // Collector (holding the try-lock): the earliest pending event due
    // before `before` that matches; false when none.
    virtual bool takeNext(int64 before, Item& item, bool flaggedOnly,
                          Veltraxon::FUnknown* source) QUIVRA_NONBLOCKING;
    // Drops every pending event; the events go to the retire ring. Needs the
    // try-lock: false when a collection holds it (nothing dropped).
    virtual bool reset();

    int32 pendingCount() const { return pending.load(std::memory_order_relaxed); }
    // Releases the collected events waiting in the retire ring (not on the
    // processing thread).
    void releaseCollected();

protected:
    bool tryLock() QUIVRA_NONBLOCKING { return !listLock.test_and_set(std::memory_order_acquire); }
    void unlock() QUIVRA_NONBLOCKING { listLock.clear(std::memory_order_release); }
    // Collector: moves arrived events into the ordered list, those claimed
    // before `ticket` only when it is not negative.
    void admit(int64 ticket = -1) QUIVRA_NONBLOCKING;
    // The next claim's ticket (any thread).
    int64 currentTicket() const { return enqueuePosition.load(std::memory_order_acquire); }
    // Collector: into the ordered list without the pending count.
    void insert(const Item& item) QUIVRA_NONBLOCKING;
    // Collector: an event done with; released later off this thread.
    void retire(PMidiEvent* event) QUIVRA_NONBLOCKING;
    void dropPending(int32 count) QUIVRA_NONBLOCKING { pending.fetch_sub(count, std::memory_order_relaxed); }

private:
    struct Node
    {
        Node* next = nullptr;
        Node* previous = nullptr;
        Item item;
    };
    struct Cell
    {
        std::atomic<int64> sequence{0};
        Item item;
    };
    static constexpr int64 kRetireSlots = 2 * kNodes;

    std::unique_ptr<Node[]> nodes;
    Node* head = nullptr;
    Node* tail = nullptr;
    Node* freeNodes = nullptr;
    std::atomic_flag listLock = ATOMIC_FLAG_INIT;

    std::unique_ptr<Cell[]> cells;
    std::atomic<int64> enqueuePosition{0};
    int64 dequeuePosition = 0;
    std::atomic<int32> pending{0};

    // Collector writes, releasers read (under releaseLock).
    std::unique_ptr<PMidiEvent*[]> retired;
    std::atomic<int64> retireWrite{0};
    std::atomic<int64> retireRead{0};
    std::atomic_flag releaseLock = ATOMIC_FLAG_INIT;
};

class QebMidiInput : public PMultiInput, public QebMidiEventList, public ITransport, public IQebEventInputPort
{
    CM_DECLARE_CLASS_IDENTITY(QebMidiInput, PMultiInput)
    FClass* classInfo() const override { return &QebMidiInput::classRecord; }
    // A copy would share the pending events: none is made.
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // Not a PMidiEvent flag: a note-on without a known end.
    static constexpr uint32 kOpenNote = 0x200;
    static constexpr int32 kChannels = 16;
    static constexpr int32 kControllers = 130;
    static constexpr int32 kSysexKept = 2048;

    explicit QebMidiInput(const char16* name = u"Input 1", FNode* device = nullptr, bool sideChain = false);
    QebMidiInput(const QebMidiInput&) = delete;
    // Unregisters from the transport, releases every pending event.
    ~QebMidiInput() override;

    const char8* getType() override { return "midi"; }
    // Events are placed in the blocks by their transport seconds.
    bool takesRunningTime() override { return true; }
    const char8* getSubType() override { return sideChain ? "side" : "virtual"; }
    bool isSideChain() const { return sideChain; }

    // A closed port accepts nothing.
    void setClosed(bool state);
    bool isClosed() const { return closed.load(std::memory_order_acquire); }
    // Samples per second for event times; the global transport's when made.
    void setSampleRate(double rate);
    double getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }

    // Any delivering thread: 1 when taken, 0 when refused (closed, or not a
    // MIDI event). The caller keeps its event.
    int32 receive(void* data) override;

    // Processing thread (see the header).
    void collectBlockEvents(int32 bus, double start, double end, QebEventList& events,
                            QebParameterChanges* changes) QUIVRA_NONBLOCKING override;

    // GUI thread: the plug-in's controller assignments for event bus `bus`;
    // false without a controller.
    bool buildControllerMap(QebEditController* controller, int32 bus);
    // The parameter a controller drives, -1 for none.
    int32 mappedParameter(int32 channel, int32 controller) const QUIVRA_NONBLOCKING;
    bool hasControllerMap() const { return mapBuilt.load(std::memory_order_acquire); }

    // GUI or transport thread: drops the pending notes that have not started
    // and turns the releases of those that have into note-offs due at once;
    // keeps controllers at rest values. `source` 0 for every source.
    void flush(Veltraxon::FUnknown* source);
    bool flushAll();
    // After a flush: whether the flush waits for the next collection.
    bool isFlushDeferred() const { return flushRequested.load(std::memory_order_acquire); }

    // Sees every accepted event first; not held.
    void setListener(IMidiEventReceiver* listener);

    // GUI thread: "SoloOn" and "SoloOff" from the tracks that play the port
    // and from the instrument's own channels solo the channels of an
    // instrument slot's plug-in; a "SoloOff" is left alone while two or more
    // of the sources the port asks with "SoloCount" are soloed (the one that
    // asks among them). Other ports pass them to the base.
    bool notify(FMessage& message) override;
    // The instrument slot that holds the port's plug-in device, or null.
    ASynthSlot* instrumentSlot() const;

    // The transport flushes on stop and locate.
    bool start() override { return true; }
    bool stop() override { return flushAll(); }
    bool locate(const TTime& /*position*/) override { return flushAll(); }
    bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override { return true; }

    // The device's face of the port.
    PPort* getPort() override { return this; }
    bool bindController(QebEditController* controller, int32 bus) override
    {
        return buildControllerMap(controller, bus);
    }
    void setEventRate(double rate) override { setSampleRate(rate); }
    void flushEvents() override { flushAll(); }
    bool resetEvents() override { return reset(); }
    void releaseEvents() override { releaseCollected(); }
    void setPortClosed(bool state) override { setClosed(state); }

    // The port lock and collection state, for tests of the hand-over.
    bool holdList() { return tryLock(); }
    void releaseList() { unlock(); }

private:
    void enqueue(PMidiEvent* event);
    double quartersAt(double seconds) const;
    // Collector: the flush on the list.
    void flushList(Veltraxon::FUnknown* source) QUIVRA_NONBLOCKING;
    void releaseKept() QUIVRA_NONBLOCKING;
    bool convert(const Item& item, int32 bus, int64 blockStart, int64 blockLength, QebEventList& events,
                 QebParameterChanges* changes) QUIVRA_NONBLOCKING;

    // The flush's working lists, made in advance for the processing thread.
    struct FlushScratch
    {
        uint8 velocities[kChannels * 128] = {};
        PMidiEvent* offs[kNodes] = {};
        Item rest[kNodes];
    };

    bool sideChain;
    std::unique_ptr<FlushScratch> scratch;
    std::atomic<bool> closed{false};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<IMidiEventReceiver*> listener{nullptr};
    std::atomic<int32> busy{0};
    std::atomic<bool> flushed{false};
    std::atomic<bool> collecting{false};
    std::atomic<bool> flushRequested{false};
    std::atomic<Veltraxon::FUnknown*> flushSource{nullptr};
    std::atomic<int64> flushTicket{0};
    std::atomic<int64> lastBlockEnd{0};
    std::atomic<bool> mapBuilt{false};
    std::atomic<int32> controllerMap[kChannels][kControllers];
    PMidiEvent* kept[kSysexKept] = {};
    int32 keptCount = 0;
    bool transportListener = false;
};

// The output of one event output bus: plug-in events become MIDI events
// sent to the ports routed from it. The processing thread sends events it
// takes from a set made in advance (one the receivers no longer hold), so
// it neither allocates nor releases; system exclusive data goes into one of
// a few prepared events whose byte room was reserved in advance.
class QebMidiOutput : public PMidiOutput, public IQebEventOutputPort
{
    CM_DECLARE_CLASS_IDENTITY(QebMidiOutput, PMidiOutput)
    FClass* classInfo() const override { return &QebMidiOutput::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr int32 kEvents = 512;
    // Prepared system exclusive events, and the bytes each one holds at most.
    static constexpr int32 kSysexEvents = 8;
    static constexpr int32 kSysexCapacity = 4096;

    explicit QebMidiOutput(const char8* name = "Output 1", FNode* device = nullptr);
    QebMidiOutput(const char16* name, FNode* device);
    QebMidiOutput(const QebMidiOutput&) = delete;
    ~QebMidiOutput() override;

    PPort* getPort() override { return this; }

    // A plug-in event at (blockStart + offset) x secondsPerSample, a note's
    // tuning included; system exclusive data at the transport's play
    // position, as convertOutputEvent makes it. Dropped (and counted) when
    // every prepared event is still held, when the data is larger than a
    // prepared event holds, or when the sender's queue is full.
    void sendPluginEvent(const Veltraxon::Qeb::Event& record, int64 blockStart,
                         double secondsPerSample) QUIVRA_NONBLOCKING override;
    int32 getDroppedCount() const { return dropped.load(std::memory_order_relaxed); }

    // The MIDI event a plug-in record stands for, or null for records that
    // carry none (GUI side; a new event, one reference).
    static PMidiEvent* convertOutputEvent(const Veltraxon::Qeb::Event& record, int64 blockStart,
                                          double secondsPerSample);
    // Fills `event` from the record, a note's tuning included; false for
    // records that carry no channel message (system exclusive data among
    // them).
    static bool fillEvent(PMidiEvent& event, const Veltraxon::Qeb::Event& record, int64 blockStart,
                          double secondsPerSample) QUIVRA_NONBLOCKING;

private:
    PMidiEvent* takeFree() QUIVRA_NONBLOCKING;
    PSysexEvent* takeFreeSysex() QUIVRA_NONBLOCKING;
    void sendSysex(const Veltraxon::Qeb::DataEvent& data) QUIVRA_NONBLOCKING;

    PMidiEvent* events[kEvents] = {};
    int32 cursor = 0;
    PSysexEvent* sysexEvents[kSysexEvents] = {};
    int32 sysexCursor = 0;
    std::atomic<int32> dropped{0};
};
