#include "storage/streams/fcompressionstream.h"

#include "base/components/fcomponentregistry.h"
#include "base/memory/buffer.h"
#include "base/object/fuid.h"
#include "base/progress/uprogresshook.h"
#include "base/streams/fmemorystream.h"
#include "storage/compression/fcompressionengine.h"
#include "storage/compression/pzlibengine.h"
#include "storage/streams/fstreamcounter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace
{

constexpr int64 kMaxCodecCount = std::numeric_limits<int32>::max();

// A byte total as a progress value of the hook: divided by its scale, negated
// for the scale -1; a scale of 0 reports plain counts.
int32 progressValue(UProgressHook& progress, int64 total)
{
    int32 scale = progress.getScale();
    int64 value = scale == -1 ? -total : scale == 0 ? total : total / scale;
    return static_cast<int32>(
        std::clamp<int64>(value, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));
}

// Reports `total` and answers whether the user asked to stop.
bool reportAndCheckCancel(UProgressHook* progress, int64 total)
{
    if (!progress) return false;
    progress->setProgress(progressValue(*progress, total));
    return progress->isCanceled();
}

} // namespace

// Construction ---------------------------------------------------------------

FCompressionStream::FCompressionStream(FStream* inner, FCompressionEngine* engine)
    : inner(inner), engine(engine)
{
    if (inner) inner->retain();
    if (engine)
        engine->retain();
    else
        this->engine = findDefaultEngine();
}

FCompressionStream::FCompressionStream(FStream* inner, const Veltraxon::FUID& engineId)
    : inner(inner), engine(nullptr)
{
    if (inner) inner->retain();
    CmObject* component = FComponentRegistry::instance()->createComponentById(nullptr, engineId);
    if (!component) return;
    if (component->isA("FCompressionEngine"))
        engine = static_cast<FCompressionEngine*>(component);
    else
        component->releaseRef();
}

FCompressionStream::FCompressionStream(const FCompressionStream& other)
    : FStream(other), inner(other.inner), engine(other.engine), expectedSize(other.expectedSize)
{
    if (inner) inner->retain();
    if (engine) engine->retain();
}

FCompressionStream::~FCompressionStream()
{
    closeCodecs();
    if (engine) engine->releaseRef();
    if (inner) inner->releaseRef();
}

void FCompressionStream::closeCodecs()
{
    if (compressor) finish();
    if (decompressor)
    {
        decompressor->end();
        delete decompressor;
        decompressor = nullptr;
    }
}

FCompressionEngine* FCompressionStream::findDefaultEngine()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    int32 count = registry->countComponents(PZlibEngine::kCategory);
    for (int32 index = 0; index < count; ++index)
    {
        CmObject* component = registry->createComponentByIndex(nullptr, PZlibEngine::kCategory, index);
        if (!component) continue;
        if (component->isA("FCompressionEngine"))
        {
            auto* candidate = static_cast<FCompressionEngine*>(component);
            if (candidate->getKind() == FCompressionEngine::kPlainEngine) return candidate;
        }
        component->releaseRef();
    }
    return nullptr;
}

// Opening and closing --------------------------------------------------------

bool FCompressionStream::openCompressor(float level)
{
    // A second codec would leave the first one's state behind.
    if (!engine || compressor || decompressor) return false;
    compressor = engine->createCompressor();
    if (!compressor) return false;
    return compressor->init(inner, level);
}

bool FCompressionStream::openDecompressor(int64 expectedSize)
{
    this->expectedSize = expectedSize;
    if (!engine || compressor || decompressor) return false;
    decompressor = engine->createDecompressor();
    if (!decompressor) return false;
    return decompressor->init(inner);
}

bool FCompressionStream::finish()
{
    if (!compressor) return false;
    bool done = compressor->finish();
    delete compressor;
    compressor = nullptr;
    if (!done) failed = true;
    return done;
}

bool FCompressionStream::isValid() const
{
    return !failed && !(decompressor && decompressor->hasFailed());
}

// Transfers ------------------------------------------------------------------

int64 FCompressionStream::readRaw(void* buffer, int64 count)
{
    if (!decompressor || !buffer || count <= 0) return 0;
    if (failed) return -1;
    // Data that goes on past the size it was stored with is damaged (or made
    // to fill the disk): it ends as a read error, not as more bytes.
    if (expectedSize >= 0 && count > expectedSize - position)
    {
        if (position >= expectedSize)
        {
            uint8 probe = 0;
            if (decompressor->read(&probe, 1) <= 0) return 0;
            failed = true;
            return -1;
        }
        count = expectedSize - position;
    }
    int64 total = 0;
    // The codec counts in 32 bits; larger requests go in chunks.
    while (total < count)
    {
        int32 chunk = static_cast<int32>(std::min(count - total, kMaxCodecCount));
        int32 produced = decompressor->read(static_cast<uint8*>(buffer) + total, chunk);
        if (produced <= 0) break;
        total += produced;
        if (produced < chunk) break;
    }
    position += total;
    return total;
}

int64 FCompressionStream::writeRaw(const void* buffer, int64 count)
{
    if (!compressor || failed || !buffer || count <= 0) return 0;
    for (int64 done = 0; done < count;)
    {
        int32 chunk = static_cast<int32>(std::min(count - done, kMaxCodecCount));
        if (!compressor->write(static_cast<const uint8*>(buffer) + done, chunk))
        {
            failed = true;
            return 0;
        }
        done += chunk;
    }
    position += count;
    return count;
}

int64 FCompressionStream::seek(int64 offset, int32 mode)
{
    if (decompressor && decompressor->canSeek())
    {
        position = decompressor->seek(offset, mode);
        return position;
    }
    int64 target = 0;
    switch (mode)
    {
    case 0:
        if (offset < position) rewind();
        target = offset;
        break;
    case 1:
        if (offset <= 0) return position;
        target = position > std::numeric_limits<int64>::max() - offset ? std::numeric_limits<int64>::max()
                                                                       : position + offset;
        break;
    default:
        return position;
    }
    // Reading moves the position; a failing read ends the walk.
    uint8 scratch[1024];
    while (position < target)
    {
        int64 chunk = std::min<int64>(target - position, sizeof scratch);
        if (readRaw(scratch, chunk) != chunk) break;
    }
    return position;
}

void FCompressionStream::rewind()
{
    if (position == 0) return;
    if (decompressor)
    {
        if (decompressor->canSeek()) position = decompressor->seek(0, 0);
        if (position != 0)
        {
            decompressor->end();
            if (inner) inner->rewind();
            if (!decompressor->init(inner)) failed = true;
        }
    }
    position = 0;
}

// Helpers --------------------------------------------------------------------

bool FCompressionStream::compressStream(FStream& source, FStream& destination, FCompressionEngine* engine,
                                        float level, UProgressHook* progress)
{
    FReusableCompressor codec(engine);
    return compressStream(source, destination, codec, level, progress);
}

bool FCompressionStream::compressStream(FStream& source, FStream& destination, FReusableCompressor& codec,
                                        float level, UProgressHook* progress)
{
    ICompressor* compressor = codec.open(&destination, level);
    if (!compressor) return false;
    uint8* block = codec.getBlock();
    bool ok = block != nullptr;
    int64 total = 0;
    while (ok)
    {
        int64 count = source.readRaw(block, kBlockSize);
        if (count == 0) break;
        // A read error is no end of the source: the copy would be short.
        if (count < 0 || !compressor->write(block, static_cast<int32>(count)))
        {
            ok = false;
            break;
        }
        total += count;
        if (reportAndCheckCancel(progress, total)) ok = false;
    }
    // The end of the compressed data is part of the result.
    if (!compressor->finish()) ok = false;
    return ok;
}

bool FCompressionStream::decompressStream(FStream& source, FStream& destination, FCompressionEngine* engine,
                                          UProgressHook* progress, int32 bufferSize)
{
    auto* stream = new FCompressionStream(&source, engine);
    if (!stream->openDecompressor(-1))
    {
        stream->releaseRef();
        return false;
    }
    int32 size = bufferSize < 1 ? kBlockSize : bufferSize;
    std::unique_ptr<uint8[]> block(new (std::nothrow) uint8[size]);
    bool ok = block != nullptr;
    int64 total = 0;
    while (ok)
    {
        int64 count = stream->readRaw(block.get(), size);
        if (count <= 0) break;
        if (destination.writeRaw(block.get(), count) != count)
        {
            ok = false;
            break;
        }
        total += count;
        if (reportAndCheckCancel(progress, total)) ok = false;
    }
    // Damaged or truncated data ends the loop like a proper end does.
    if (!stream->isValid()) ok = false;
    stream->releaseRef();
    return ok;
}

float FCompressionStream::estimateRatio(FStream& source, FCompressionEngine* engine, float level)
{
    FReusableCompressor codec(engine);
    return estimateRatio(source, codec, level);
}

float FCompressionStream::estimateRatio(FStream& source, FReusableCompressor& codec, float level)
{
    auto* counter = new FStreamCounter;
    ICompressor* compressor = codec.open(counter, level);
    if (!compressor)
    {
        counter->releaseRef();
        return 1.0f;
    }
    uint8 block[kEstimateSize];
    int64 total = 0;
    bool taken = true;
    while (total < kEstimateSize)
    {
        int64 count = source.readRaw(block, kEstimateSize);
        if (count <= 0) break;
        if (!compressor->write(block, static_cast<int32>(count)))
        {
            taken = false;
            break;
        }
        total += count;
    }
    if (!compressor->finish()) taken = false;
    float ratio = 1.0f;
    if (taken && total > 0) ratio = static_cast<float>(counter->getSize()) / static_cast<float>(total);
    counter->releaseRef();
    return ratio;
}

// FReusableCompressor --------------------------------------------------------

FReusableCompressor::FReusableCompressor(FCompressionEngine* engine) : engine(engine)
{
    if (engine)
        engine->retain();
    else
        this->engine = FCompressionStream::findDefaultEngine();
}

FReusableCompressor::~FReusableCompressor()
{
    delete compressor;
    if (engine) engine->releaseRef();
}

ICompressor* FReusableCompressor::open(FStream* destination, float level)
{
    if (!engine) return nullptr;
    if (!compressor) compressor = engine->createCompressor();
    if (!compressor) return nullptr;
    if (compressor->init(destination, level)) return compressor;
    // Whatever a refused start left behind is let go, as a fresh codec's
    // would be.
    compressor->finish();
    return nullptr;
}

uint8* FReusableCompressor::getBlock()
{
    if (!block) block.reset(new (std::nothrow) uint8[FCompressionStream::kBlockSize]);
    return block.get();
}

// DecompressedCopy -----------------------------------------------------------

DecompressedCopy::DecompressedCopy(FStream* stream) : source(stream)
{
    if (!stream || !stream->isA("FCompressionStream")) return;
    auto* compressed = static_cast<FCompressionStream*>(stream);
    int64 expected = compressed->getExpectedSize();
    if (expected <= 0) return;
    failed = true;
    if (expected > kMaxSize) return;

    // Grows with the data that arrives, never beyond the declared size.
    buffer = new CmBuffer;
    constexpr int64 kStep = 1 << 20;
    int64 filled = 0;
    while (filled < expected)
    {
        int64 want = std::min(expected - filled, kStep);
        if (!buffer->setSize(static_cast<uint32>(filled + want))) return;
        int64 count = compressed->readRaw(static_cast<uint8*>(buffer->getData()) + filled, want);
        if (count <= 0) break;
        filled += count;
    }
    uint8 extra = 0;
    if (filled != expected || compressed->readRaw(&extra, 1) != 0 || !compressed->isValid()) return;
    memory = new FMemoryStream(buffer->getData(), static_cast<int32>(filled));
    failed = false;
}

DecompressedCopy::~DecompressedCopy()
{
    if (memory) memory->releaseRef();
    if (buffer) buffer->releaseRef();
}

FStream* DecompressedCopy::get() const
{
    if (failed) return nullptr;
    return memory ? memory : source;
}
