#pragma once
// The preload thread's view of the running engine: the program's root, the
// global transport and its scrub clock, the mixer device's audio channels and
// the recorder with its extra time buffers.

#include "audio/preload/qebpreloadthread.h"

class QebPreloadEngineHost : public IQebPreloadHost
{
public:
    bool hasEngine() override;
    int64 getEnginePosition() override;
    double getSampleRate() override;
    void prefetchPlugins(double seconds) override;
    int32 getTransportState() override;
    bool isTransportRunning() override;
    bool isTransportAtRest() override;
    bool getScrubPosition(double& samples) override;
    double getPreloadTime() override;
    bool writeRecordedAudio(bool channels) override;
    // The channel a media preview plays through.
    void readAheadPreview() override;
    void collectTimeBuffers(std::vector<QEBTimeBuffer*>& buffers) override;
    bool getSmallestLoadedEnd(int64& end) override;
    bool isPunchOutPending() override;
    int64 getHostTimeNanos() override;
    int64 getMilliseconds() override;
};
