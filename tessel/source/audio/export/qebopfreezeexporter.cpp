/*
 * Each block goes through process in a fixed order: pass the input on, note the position, capture,
 * then clear, and captureSource picks what is captured.
 */
#include "audio/export/qebopfreezeexporter.h"

#include "audio/dsp/brisolde.h"

CM_IMPLEMENT_CLASS(QebOpFreezeExporter, QebOpExportBus, 1);

QebOpFreezeExporter::QebOpFreezeExporter(const char16* nodeName, IAudioExportProcessor* exportProcessor)
    : QebOpExportBus(nodeName, kPlain, exportProcessor)
{
}

bool QebOpFreezeExporter::connectBuffers(ABufferPool* pool)
{
    // Calls QebOperator directly, passing over the export bus's own version. The ring is rebuilt
    // even when this fails, and the caller still gets the failure.
    const bool result = QebOperator::connectBuffers(pool);
    rebuildRing();
    return result;
}

bool QebOpFreezeExporter::process() QUIVRA_NONBLOCKING
{
    Brisolde& primitives = Brisolde::instance();
    const int32 channels = getMainInputChannels();
    for (int32 c = 0; c < channels && c < getMainOutputChannels(); ++c)
    {
        float* output = outputBufferAt(0, c);
        const float* input = inputBufferAt(0, c);
        // With a buffer shared by input and output the samples are already in place.
        if (!output || output == input || !isOutputUsedAt(0, c)) continue;
        if (input && isInputActiveAt(0, c))
            primitives.copy(blockSize, input, output);
        else
            primitives.fillAlternating(blockSize, output, 0.0f);
    }
    takeCurrentPosition();
    captureBlock();
    clearOutputs();
    return true;
}

const float* QebOpFreezeExporter::captureSource(int32 channel) const QUIVRA_NONBLOCKING
{
    if (channel >= getMainInputChannels() || !isInputActiveAt(0, channel)) return nullptr;
    return inputBufferAt(0, channel);
}
