/*
 * Writes a range of audio frames last frame first, and registers the process that does so with the
 * component registry. A static start-up record carries the registration hook, and the registry
 * makes instances through the factory function. A run walks from the end of the range to its
 * start, turning each block round in memory before handing it to the writer, if there is one.
 */
#include "audio/process/preverse.h"

#include "audio/streams/audioaccessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"

#include <algorithm>
#include <vector>

CM_IMPLEMENT_CLASS(PReverse, PAudioProcess, 0);

namespace
{

CmObject* createReverseProcess(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    return new PReverse;
}

void registerReverseProcess()
{
    FComponentRegistry::instance()->registerComponent(
        "Audio Process", "Reverse", FComponentDescription::kManyInstances, createReverseProcess);
}

FInitializer gReverseProcessRecord(&registerReverseProcess, "PReverse");

} // namespace

const FInitializer& PReverse::getRecord()
{
    return gReverseProcessRecord;
}

PReverse::PReverse()
{
    name.assign(u"Reverse");
}

bool PReverse::process(AudioAccessor& reader, AudioAccessor* writer)
{
    if (!rangeFits()) return false;
    beginProgress();
    int64 left = frameCount;
    const int32 channels = std::max<int32>(reader.getChannels(), 1);
    const size_t samples = static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels);
    std::vector<float> input(samples);
    std::vector<float> output(samples);
    bool outcome = true;
    while (left > 0)
    {
        // The block at the start of the range is cut off at startFrame. With startFrame 1000 and
        // frameCount 20000 the positions are 12808, 4616 and 1000, for 8192, 8192 and 3616 frames.
        reader.setPosition(std::max<int64>(startFrame, startFrame + left - kBlockFrames));
        const int32 read =
            reader.readFrames(static_cast<int32>(std::min<int64>(left, kBlockFrames)), input.data());
        if (read < 1)
        {
            outcome = false;
            break;
        }
        // Whole frames change places while the samples inside a frame keep their order; reversing
        // single samples would swap the channels.
        for (int32 j = 0; j < read; ++j)
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(read - 1 - j) * channels, channels,
                        output.begin() + static_cast<std::ptrdiff_t>(j) * channels);
        left -= read;
        if (writer && writer->writeFrames(read, output.data(), false) < 1)
        {
            outcome = false;
            break;
        }
        PAudioWorkState::reportProgress(static_cast<int32>(frameCount - left));
        if (PAudioWorkState::isCancelRequested())
        {
            outcome = false;
            break;
        }
    }
    // Failure and cancel break out of the loop instead of returning, so that the progress begun
    // above is ended for them too.
    PAudioWorkState::endProgress();
    return outcome;
}
