#pragma once
// One punch of one channel: start its recording at a time (punch in) or stop
// it at a time (punch out). Making a task marks the channel's pending punch;
// the recorder carries the tasks out together and then releases them.
//
// The two counters tell how many punch-in and punch-out tasks exist; the
// preload thread reads them while the GUI thread changes them.

#include "base/object/cmobject.h"

#include <atomic>

class QEBAudioChannel;

class QebDropTask : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebDropTask, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Holds the channel; a punch in sets its punch-in-pending mark, a punch
    // out marks its stop time (which sets its punch-out-pending mark).
    QebDropTask(QEBAudioChannel* channel, double time, bool punchIn);
    QebDropTask(const QebDropTask&) = delete;
    QebDropTask& operator=(const QebDropTask&) = delete;
    ~QebDropTask() override;

    // Starts or stops the channel's recording at the time and clears the
    // pending mark. False when the channel refused.
    bool execute();

    double getTime() const { return time; }
    QEBAudioChannel* getChannel() const { return channel; }
    bool isPunchIn() const { return punchIn; }

    static int32 countPunchIns() { return punchIns.load(std::memory_order_relaxed); }
    static int32 countPunchOuts() { return punchOuts.load(std::memory_order_relaxed); }

private:
    double time;
    QEBAudioChannel* channel;
    bool punchIn;

    static inline std::atomic<int32> punchIns{0};
    static inline std::atomic<int32> punchOuts{0};
};
