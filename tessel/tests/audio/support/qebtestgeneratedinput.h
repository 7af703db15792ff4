#pragma once
// A recorder bus that hears a generated signal instead of a device: every
// block's samples are `Input(channel, engine position)`, then the block is
// recorded as a device's would be.

#include "audio/buses/qeboprecorder.h"
#include "audio/engine/qebprocessroot.h"

template <float (*Input)(int32 channel, int64 position)>
class QebTestGeneratedInput : public QebOpRecorder
{
public:
    explicit QebTestGeneratedInput(const char16* name = u"recorder bus") : QebOpRecorder(name) {}
    bool process() QUIVRA_NONBLOCKING override
    {
        const int64 at = root ? root->getEnginePosition() : 0;
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* buffer = outputBufferAt(0, c))
                for (int32 i = 0; i < blockSize; ++i)
                    buffer[i] = Input(c, at + i);
        recordBlock();
        return true;
    }
};
