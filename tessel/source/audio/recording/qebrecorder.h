#pragma once
// QEBRecorder decides, on the GUI thread, when audio channels start and stop
// recording. The transport's punch in and out (as an IRecord listener), the
// arming and disarming of channels and groups of such changes become punch
// tasks (QebDropTask) that are carried out together under the recorder's
// lock. The audio itself is kept by the recorder buses' rings
// (QebOpRecorder) and written to the channels' files by the preload passes.
//
// There is one recorder, made by the audio device and reachable through
// `instance`. It also holds the preload time and the extra time buffers that
// the preload thread serves besides the channels' own; those operations live
// with the preload threads.

#include "base/containers/cmtarray.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "transport/transport/tgtransport.h"

#include <atomic>

class QEBAudioChannel;
class QEBTimeBuffer;
class QebDropTask;

// What the recorder tells its owner (the audio device), under its lock.
class IQebRecorderCallback
{
public:
    virtual void recordEnableChanged(QEBAudioChannel* channel) = 0;
    virtual void recordStateChanged(QEBAudioChannel* channel, bool started) = 0;

protected:
    ~IQebRecorderCallback() = default;
};

class QEBRecorder : public CmObject, public IRecord
{
    CM_DECLARE_CLASS_IDENTITY(QEBRecorder, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr double kDefaultPreloadTime = 2.0;
    static constexpr double kNoGroup = -1.0;

    // Becomes the global recorder when there is none yet.
    explicit QEBRecorder(IQebRecorderCallback* callback = nullptr);
    QEBRecorder(const QEBRecorder&) = delete;
    QEBRecorder& operator=(const QEBRecorder&) = delete;
    // Stops being the global recorder and the transport's record listener;
    // carries out nothing still pending.
    ~QEBRecorder() override;

    // The global recorder, or null.
    static QEBRecorder* instance() { return global.load(std::memory_order_acquire); }
    // Tests install one of their own and put the old one back.
    static void setInstance(QEBRecorder* recorder) { global.store(recorder, std::memory_order_release); }

    void setCallback(IQebRecorderCallback* target) { callback = target; }
    IQebRecorderCallback* getCallback() const { return callback; }

    // IRecord: every armed channel that does not record punches in at the
    // time; every recording channel punches out. Both carry the tasks out.
    void punchIn(double time) override;
    void punchOut(double time) override;

    // Some channel records without a punch out pending, or waits to punch in.
    bool isRecording();
    // A channel was armed (record enable above 0) or disarmed. False when its
    // record file could not be prepared; the channel is disarmed then.
    bool recordEnableChanged(QEBAudioChannel* channel);
    // begin: false while a group is open, else the group starts at the
    // transport's position. end: the group's tasks are carried out.
    bool recordEnableGroup(bool begin);
    double getGroupTime() const { return groupTime; }

    // The recursive lock of the punch tasks and the channels' record state.
    void lock() { recordLock.lock(); }
    void unlock() { recordLock.unlock(); }

    // ----- The preload side (defined with the preload threads) -----
    double getPreloadTime() const;
    void setPreloadTime(double seconds);
    // Sizes every audio channel's window for the preload time at the rate in
    // force: a window sized for another rate is shorter than the preload
    // thread's, and filling it on drops the frames at the position.
    void sizeTimeBuffers();
    void addTimeBuffer(QEBTimeBuffer* buffer);
    void removeTimeBuffer(QEBTimeBuffer* buffer);
    int32 countTimeBuffers() const;
    QEBTimeBuffer* getTimeBuffer(int32 index) const;
    void startThreads();
    void stopThreads();

    // The pending tasks (tests look at them between the making and the
    // carrying out).
    int32 countPendingTasks() const;
    // For a channel about to leave the mixer: its pending punch out is carried
    // out now (its take is finished) and its pending punch in is dropped, so
    // that no task outlives the channel's removal or acts on it later.
    void removeTasksOf(QEBAudioChannel* channel);

protected:
    // Under the lock: a task for the channel goes to the end of the list.
    void addTask(QEBAudioChannel* channel, double time, bool punchIn);
    // Under the lock: the channel's pending punch in is released and its
    // mark cleared; false when it has none.
    bool dropPunchIn(QEBAudioChannel* channel);
    // Under the lock: runs every pending task, prepares the next file of
    // every channel that punched out, and empties the list.
    void executeTasks();
    // The transport's position in seconds, or the open group's time.
    double punchTime() const;

    IQebRecorderCallback* callback = nullptr;
    // Read by the preload thread while the GUI thread may set it.
    std::atomic<double> preloadTime{kDefaultPreloadTime};
    double groupTime = kNoGroup;
    // A transport position may be negative, so the open group has a flag.
    bool groupOpen = false;
    // Not owned. Guarded by the preload side.
    CmTArray<QEBTimeBuffer*> timeBuffers{0, 10};
    mutable FLock recordLock{"QEBRecorder"};
    // Held, in the order made.
    CmTArray<QebDropTask*> pendingTasks{0, 10};

private:
    static inline std::atomic<QEBRecorder*> global{nullptr};
};
