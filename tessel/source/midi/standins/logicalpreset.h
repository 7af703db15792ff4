#pragma once
// logicalPreset, the logical editor's preset as the Transformer runs it,
// until the logical editor grows it in place: one condition, one action, a
// function (0 "Delete", 1 "Transform", 2 "Insert", 3 "Insert Exclusive"),
// the real-time flag, the two readiness bytes (not ready while the first is
// set or the second is clear), the count of processed events and a history
// state. The event path reads it on the thread that delivers the events;
// its fields are atomic so the GUI thread can edit it meanwhile.

#include "base/object/cmobject.h"
#include "platform/threads/nonblocking.h"

#include <atomic>

class PMidiEvent;

class logicalPreset : public CmObject
{
    CM_DECLARE_CLASS(logicalPreset, CmObject)

    enum Function : int32
    {
        kDelete = 0,
        kTransform = 1,
        kInsert = 2,
        kInsertExclusive = 3,
    };
    // What a condition tests and an action changes.
    enum Target : int32
    {
        kNoTarget = -1,
        kStatus = 0,
        kChannel = 1,
        kValue1 = 2,
        kValue2 = 3,
    };
    enum ConditionOp : int32
    {
        kEqual = 0,
        kUnequal = 1,
        kInside = 2,
        kOutside = 3,
    };
    enum ActionOp : int32
    {
        kKeep = 0,
        kAdd = 1,
        kSubtract = 2,
        kSet = 3,
        kDrop = 4,
    };
    // Bit 2 of an action's result asks to drop the event.
    static constexpr int32 kDropResult = 4;
    static constexpr uint32 kRecordTag = 0x6C677072; // "lgpr"
    static constexpr uint32 kVersion = 0x20010801;

    // The event as it arrived.
    struct EventContext
    {
        PMidiEvent* event = nullptr;
        uint8 status = 0;
        bool noteOff = false;
        int32 note = 0;
        int32 channel = 0;
    };

    logicalPreset();
    logicalPreset(const logicalPreset& other);

    // An empty condition (always true) and a keeping action.
    void setUpLists();
    void setCondition(int32 target, int32 op, int32 value1, int32 value2);
    void setAction(int32 target, int32 op, int32 value);
    void setFunction(int32 number) { function.store(number, std::memory_order_relaxed); }
    int32 getFunction() const { return function.load(std::memory_order_relaxed); }
    void setRealTime(bool on) { realTime.store(on, std::memory_order_relaxed); }
    bool isRealTime() const { return realTime.load(std::memory_order_relaxed); }
    void setReadiness(uint8 first, uint8 second);
    bool isReady() const QUIVRA_NONBLOCKING;
    int32 countProcessed() const { return processed.load(std::memory_order_relaxed); }
    void countEvent() QUIVRA_NONBLOCKING { processed.fetch_add(1, std::memory_order_relaxed); }

    bool evaluate(const EventContext& context) const QUIVRA_NONBLOCKING;
    // The action on the context's event; bit 2 of the result asks to drop it.
    int32 applyAction(const EventContext& context) const QUIVRA_NONBLOCKING;
    void addToHistory(const EventContext& context) QUIVRA_NONBLOCKING;
    static bool isNoteOffContext(const EventContext& context);
    void resetHistory();
    void setHistoryTime(double time) QUIVRA_NONBLOCKING
    {
        historyTime.store(time, std::memory_order_relaxed);
    }
    int32 countHistory() const { return historyCount.load(std::memory_order_relaxed); }
    double getHistoryTime() const { return historyTime.load(std::memory_order_relaxed); }

    // "lgpr", version, condition (4), action (3), function, real time, the
    // readiness bytes.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    std::atomic<int32> conditionTarget{kNoTarget};
    std::atomic<int32> conditionOp{kEqual};
    std::atomic<int32> conditionValue1{0};
    std::atomic<int32> conditionValue2{0};
    std::atomic<int32> actionTarget{kNoTarget};
    std::atomic<int32> actionOp{kKeep};
    std::atomic<int32> actionValue{0};
    std::atomic<int32> function{kTransform};
    std::atomic<bool> realTime{false};
    std::atomic<uint8> notReady{0};
    std::atomic<uint8> ready{1};
    std::atomic<int32> processed{0};
    std::atomic<double> historyTime{0.0};
    std::atomic<int32> historyCount{0};
};
