// A stand-in for the outside REX library, for the tests: the fourteen entry
// points over a trivial test format. A file is "FREX" followed by 32-bit
// little-endian numbers: channels, rate, slice count, tempo, measured tempo
// and loop length, then a position and a length per slice. Sample i of slice
// s is (s + 1) * 1000 + i on the left and its negation on the right, so every
// value is exact in a float. Previews play 0.5 on both sides while started.
//
// Build switches make the broken variants: QV_REX_NO_ENTRY leaves out
// "REXSetPreviewTempo", QV_REX_OPEN_FAILS makes "Open" answer false.

#include "audio/files/formats/rex2library.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

struct Loop
{
    REX2Info info{};
    std::vector<REX2SliceInfo> slices;
    bool previewing = false;
    int32 previewTempo = 0;
    int32 outputRate = 0;
};

int32 number(const char* bytes, int32 index)
{
    int32 value = 0;
    std::memcpy(&value, bytes + 4 + index * 4, 4);
    return value;
}

Loop* loopOf(intptr_t handle)
{
    return reinterpret_cast<Loop*>(handle);
}

bool parse(const char* bytes, int32 size, Loop& loop)
{
    if (!bytes || size < 28 || std::memcmp(bytes, "FREX", 4) != 0) return false;
    loop.info.channels = number(bytes, 0);
    loop.info.sampleRate = number(bytes, 1);
    loop.info.sliceCount = number(bytes, 2);
    loop.info.tempo = number(bytes, 3);
    loop.info.originalTempo = number(bytes, 4);
    loop.info.loopLength = number(bytes, 5);
    if (loop.info.sliceCount < 0 || size < 28 + loop.info.sliceCount * 8) return false;
    for (int32 i = 0; i < loop.info.sliceCount; ++i)
        loop.slices.push_back({number(bytes, 6 + 2 * i), number(bytes, 7 + 2 * i)});
    return true;
}

} // namespace

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT char Open()
{
#ifdef QV_REX_OPEN_FAILS
    return 0;
#else
    return 1;
#endif
}

QV_EXPORT void Close() {}

QV_EXPORT int32 REXCreate(intptr_t* handle, const char* bytes, int32 size, void*, void*)
{
    auto* loop = new (std::nothrow) Loop;
    if (!loop || !handle || !parse(bytes, size, *loop))
    {
        delete loop;
        return 3;
    }
    *handle = reinterpret_cast<intptr_t>(loop);
    return 1;
}

QV_EXPORT void REXDelete(intptr_t* handle)
{
    if (!handle) return;
    delete loopOf(*handle);
    *handle = 0;
}

QV_EXPORT int32 REXGetInfo(intptr_t handle, int32 size, REX2Info* info)
{
    if (!handle || !info || size != static_cast<int32>(sizeof(REX2Info))) return 3;
    *info = loopOf(handle)->info;
    return 1;
}

QV_EXPORT int32 REXGetInfoFromBuffer(int32 bytesSize, const char* bytes, int32 size, REX2Info* info)
{
    Loop loop;
    if (!info || size != static_cast<int32>(sizeof(REX2Info)) || !parse(bytes, bytesSize, loop)) return 3;
    *info = loop.info;
    return 1;
}

QV_EXPORT int32 REXGetCreatorInfo(intptr_t, int32, void*)
{
    return 3;
}

QV_EXPORT int32 REXGetSliceInfo(intptr_t handle, int32 slice, int32 size, REX2SliceInfo* info)
{
    if (!handle || !info || size != static_cast<int32>(sizeof(REX2SliceInfo))) return 3;
    Loop* loop = loopOf(handle);
    if (slice < 0 || slice >= static_cast<int32>(loop->slices.size())) return 3;
    *info = loop->slices[static_cast<size_t>(slice)];
    return 1;
}

QV_EXPORT int32 REXSetOutputSampleRate(intptr_t handle, int32 rate)
{
    if (!handle) return 3;
    loopOf(handle)->outputRate = rate;
    return 1;
}

QV_EXPORT int32 REXRenderSlice(intptr_t handle, int32 slice, int32 frames, float* outputs[2])
{
    if (!handle || !outputs || !outputs[0]) return 3;
    Loop* loop = loopOf(handle);
    if (slice < 0 || slice >= static_cast<int32>(loop->slices.size()) ||
        frames != loop->slices[static_cast<size_t>(slice)].length)
        return 3;
    for (int32 i = 0; i < frames; ++i)
    {
        const float value = static_cast<float>((slice + 1) * 1000 + i);
        outputs[0][i] = value;
        if (outputs[1]) outputs[1][i] = -value;
    }
    return 1;
}

QV_EXPORT int32 REXStartPreview(intptr_t handle)
{
    if (!handle) return 3;
    loopOf(handle)->previewing = true;
    return 1;
}

QV_EXPORT int32 REXStopPreview(intptr_t handle)
{
    if (!handle) return 3;
    loopOf(handle)->previewing = false;
    return 1;
}

QV_EXPORT int32 REXRenderPreviewBatch(intptr_t handle, int32 frames, float* outputs[2])
{
    if (!handle || !outputs || !outputs[0]) return 3;
    const float value = loopOf(handle)->previewing ? 0.5f : 0.0f;
    for (int32 i = 0; i < frames; ++i)
    {
        outputs[0][i] = value;
        if (outputs[1]) outputs[1][i] = value;
    }
    return 1;
}

#ifndef QV_REX_NO_ENTRY
QV_EXPORT int32 REXSetPreviewTempo(intptr_t handle, int32 tempo)
{
    if (!handle) return 3;
    loopOf(handle)->previewTempo = tempo;
    return 1;
}
#endif
