// The recorder's preload side: the read-ahead time, the extra time buffers
// the preload thread serves besides the channels' and the service threads.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/recording/qebrecorder.h"

double QEBRecorder::getPreloadTime() const
{
    return preloadTime.load();
}

void QEBRecorder::setPreloadTime(double seconds)
{
    if (seconds == preloadTime.load()) return;
    preloadTime.store(seconds);
    sizeTimeBuffers();
}

void QEBRecorder::sizeTimeBuffers()
{
    const double seconds = preloadTime.load();
    // The buffers change size under the engine and under the passes.
    QEBPreloadThread::PauseGuard pause;
    QebProcessRoot* root = QebProcessRoot::instance();
    if (root) root->suspend();
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
    {
        const CmArray& channels = mixer->channelArray(QEBMixerDevice::kDiskArray);
        for (int32 i = 0, n = channels.count(); i < n; ++i)
            if (auto* channel = dynamic_cast<QEBAudioChannel*>(channels.at(i)))
                channel->setPreloadTime(seconds);
    }
    if (root) root->resume();
}

void QEBRecorder::addTimeBuffer(QEBTimeBuffer* buffer)
{
    if (!buffer) return;
    QEBPreloadThread::PauseGuard pause;
    if (timeBuffers.occurrencesOf(buffer) == 0) timeBuffers.add(buffer);
}

void QEBRecorder::removeTimeBuffer(QEBTimeBuffer* buffer)
{
    if (!buffer) return;
    QEBPreloadThread::PauseGuard pause;
    timeBuffers.remove(buffer);
}

int32 QEBRecorder::countTimeBuffers() const
{
    return timeBuffers.count();
}

QEBTimeBuffer* QEBRecorder::getTimeBuffer(int32 index) const
{
    QEBTimeBuffer* const* entry = timeBuffers.at(index);
    return entry ? *entry : nullptr;
}

void QEBRecorder::startThreads()
{
    QEBPreloadThread::instance().startThreads();
    // A second start must not hear every punch twice.
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        transport->removeRecordListener(this);
        transport->addRecordListener(this);
    }
}

void QEBRecorder::stopThreads()
{
    QEBPreloadThread::instance().stopThreads();
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeRecordListener(this);
}
