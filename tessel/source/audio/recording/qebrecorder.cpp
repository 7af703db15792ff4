#include "audio/recording/qebrecorder.h"

#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/recording/qebdroptask.h"

#include <vector>

namespace
{
// The mixer device's audio channels, in mixer order.
std::vector<QEBAudioChannel*> recorderAudioChannels()
{
    std::vector<QEBAudioChannel*> list;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return list;
    const CmArray& disk = mixer->channelArray(QEBMixerDevice::kDiskArray);
    for (int32 i = 0; i < disk.count(); ++i)
        if (CmObject* entry = disk.at(i); entry && entry->isA("QEBAudioChannel"))
            list.push_back(static_cast<QEBAudioChannel*>(entry));
    return list;
}

double recorderTransportPosition()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getPositionSeconds() : 0.0;
}

bool recorderTransportRecords()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->isRecording();
}
} // namespace

QEBRecorder::QEBRecorder(IQebRecorderCallback* target) : callback(target)
{
    QEBRecorder* none = nullptr;
    global.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

QEBRecorder::~QEBRecorder()
{
    QEBRecorder* self = this;
    global.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Started threads leave it listening; the transport must not call it once gone.
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeRecordListener(this);
    FGuard guard(recordLock);
    for (int32 i = 0; i < pendingTasks.count(); ++i)
        (*pendingTasks.at(i))->releaseRef();
    pendingTasks.removeAll();
}

void QEBRecorder::punchIn(double time)
{
    FGuard guard(recordLock);
    for (QEBAudioChannel* channel : recorderAudioChannels())
    {
        // A channel already waiting for its punch in (an open group) is not
        // started twice.
        if (channel->getRecordEnable() <= 0 || channel->isRecording() || channel->isPunchInPending()) continue;
        addTask(channel, time, true);
        if (callback) callback->recordStateChanged(channel, true);
    }
    executeTasks();
}

void QEBRecorder::punchOut(double time)
{
    FGuard guard(recordLock);
    for (QEBAudioChannel* channel : recorderAudioChannels())
    {
        if (!channel->isRecording() || channel->isPunchOutPending()) continue;
        addTask(channel, time, false);
        if (callback) callback->recordStateChanged(channel, false);
    }
    executeTasks();
}

bool QEBRecorder::isRecording()
{
    FGuard guard(recordLock);
    for (QEBAudioChannel* channel : recorderAudioChannels())
        if ((channel->isRecording() && !channel->isPunchOutPending()) || channel->isPunchInPending()) return true;
    return false;
}

bool QEBRecorder::recordEnableChanged(QEBAudioChannel* channel)
{
    if (!channel) return false;
    if (channel->getRecordEnable() <= 0)
    {
        FGuard guard(recordLock);
        if (channel->isRecording() && !channel->isPunchOutPending())
        {
            addTask(channel, punchTime(), false);
            if (callback) callback->recordStateChanged(channel, false);
        }
        else if (channel->isPunchInPending() && dropPunchIn(channel))
        {
            // Armed and taken back inside one group: it never starts.
            if (callback) callback->recordStateChanged(channel, false);
        }
    }
    else
    {
        // Disarmed without an alert: the user sees the channel go off.
        if (!channel->prepareRecordFile())
        {
            channel->setRecordEnable(0);
            return false;
        }
        if (recorderTransportRecords())
        {
            FGuard guard(recordLock);
            if (!channel->isRecording() && !channel->isPunchInPending())
            {
                addTask(channel, punchTime(), true);
                if (callback) callback->recordStateChanged(channel, true);
            }
        }
    }
    if (callback) callback->recordEnableChanged(channel);
    if (groupOpen) return true;
    FGuard guard(recordLock);
    executeTasks();
    return true;
}

bool QEBRecorder::recordEnableGroup(bool begin)
{
    if (begin)
    {
        if (groupOpen) return false;
        groupTime = recorderTransportPosition();
        groupOpen = true;
        return true;
    }
    groupTime = kNoGroup;
    groupOpen = false;
    FGuard guard(recordLock);
    executeTasks();
    return true;
}

int32 QEBRecorder::countPendingTasks() const
{
    FGuard guard(recordLock);
    return pendingTasks.count();
}

void QEBRecorder::removeTasksOf(QEBAudioChannel* channel)
{
    FGuard guard(recordLock);
    for (int32 i = 0; i < pendingTasks.count();)
    {
        QebDropTask* task = *pendingTasks.at(i);
        if (task->getChannel() != channel)
        {
            ++i;
            continue;
        }
        pendingTasks.removeAt(i);
        if (task->isPunchIn())
            channel->setPunchInPending(false);
        else
            task->execute();
        task->releaseRef();
    }
}

double QEBRecorder::punchTime() const { return groupOpen ? groupTime : recorderTransportPosition(); }

void QEBRecorder::addTask(QEBAudioChannel* channel, double time, bool in)
{
    auto* task = new QebDropTask(channel, time, in);
    if (!pendingTasks.add(task)) task->releaseRef();
}

bool QEBRecorder::dropPunchIn(QEBAudioChannel* channel)
{
    for (int32 i = 0; i < pendingTasks.count(); ++i)
    {
        QebDropTask* task = *pendingTasks.at(i);
        if (!task->isPunchIn() || task->getChannel() != channel) continue;
        pendingTasks.removeAt(i);
        channel->setPunchInPending(false);
        task->releaseRef();
        return true;
    }
    return false;
}

void QEBRecorder::executeTasks()
{
    // Tasks are taken off the list first: a callback run by a task may arm
    // or disarm a channel again, which must not see them.
    CmTArray<QebDropTask*> tasks(pendingTasks);
    pendingTasks.removeAll();
    for (int32 i = 0; i < tasks.count(); ++i)
        (*tasks.at(i))->execute();
    for (int32 i = 0; i < tasks.count(); ++i)
    {
        QebDropTask* task = *tasks.at(i);
        QEBAudioChannel* channel = task->getChannel();
        // Only a channel that stays armed needs its next file; a disarmed one
        // would leave an empty file behind.
        if (task->isPunchIn() || channel->getRecordEnable() <= 0) continue;
        if (!channel->prepareRecordFile()) channel->setRecordEnable(0);
    }
    // A channel removed while its punch waited is held by its task alone, and
    // goes with it: its units may die only while the engine stands.
    QebProcessRoot* stood = nullptr;
    for (int32 i = 0; i < tasks.count(); ++i)
    {
        QebDropTask* task = *tasks.at(i);
        if (!stood && task->getChannel()->getRefCount() == 1)
            if ((stood = QebProcessRoot::instance())) stood->suspend();
        task->releaseRef();
    }
    if (stood) stood->resumeLater();
}
