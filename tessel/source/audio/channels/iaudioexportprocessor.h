#pragma once
// What an export bus hands each rendered block to: the engine positions of
// the block, one buffer per channel and the frame count. Answering false
// stops the export.

#include "base/object/ftypes.h"

class CmObject;

class IAudioExportProcessor
{
public:
    virtual bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                         CmObject* exportBus) = 0;

protected:
    ~IAudioExportProcessor() = default;
};
