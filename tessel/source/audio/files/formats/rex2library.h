#pragma once
// The binding to the outside REX library, which alone decodes REX2 loops.
//
// The library is a bundle loaded at run time. Its three names, "REX Shared
// Library Debugging", "REX Shared Library Testing" and "REX Shared Library"
// (each with ".bundle"), are tried in this order, each first beside the
// program (the Contents folder) and then in every data folder, the user's
// first, in the subfolder chain "Propellerhead Software/Rex" (the deepest
// folder of that chain that exists). Its code is
// "<name>.bundle/Contents/x86_64-linux/<name>.so".
//
// The version record: the bundle's file "Contents/Resources/version" holds
// the library's version as text, "major.minor.revision"; only major version 1
// is accepted. A bundle without the record is refused like a wrong version.
//
// All fourteen entry points must resolve and "Open" must answer true, or the
// library counts as not loaded. Documents load it on first need; it stays
// loaded while documents live and is unloaded at program exit when none does,
// or by the last document destroyed after that. Documents are made and
// destroyed on whatever thread opens or releases an audio file, so one mutex
// guards the binding's state and every call into the library.

#include "base/object/ftypes.h"

#include <cstdint>

// What the library reports of a loop (nine 32-bit fields, 36 bytes) and of a
// slice (8 bytes), as the entry points fill them.
struct REX2Info
{
    int32 channels;
    int32 sampleRate;
    int32 sliceCount;
    int32 tempo;         // beats per minute × 1000, the tempo set for export
    int32 originalTempo; // the loop's measured tempo, × 1000
    int32 loopLength;    // ticks of 15360 per quarter note
    int32 signatureNumerator;
    int32 signatureDenominator;
    int32 bitDepth;
};

struct REX2SliceInfo
{
    int32 position; // ticks
    int32 length;   // frames
};

// The entry points as the binding calls them. Results: 1 success.
extern "C"
{
    using REX2OpenProc = char (*)();
    using REX2CloseProc = void (*)();
    using REX2CreateProc = int32 (*)(intptr_t* handle, const char* bytes, int32 size, void* progress,
                                     void* userData);
    using REX2DeleteProc = void (*)(intptr_t* handle);
    using REX2GetInfoProc = int32 (*)(intptr_t handle, int32 size, REX2Info* info);
    using REX2GetInfoFromBufferProc = int32 (*)(int32 bytesSize, const char* bytes, int32 size,
                                                REX2Info* info);
    using REX2GetCreatorInfoProc = int32 (*)(intptr_t handle, int32 size, void* info);
    using REX2GetSliceInfoProc = int32 (*)(intptr_t handle, int32 slice, int32 size, REX2SliceInfo* info);
    using REX2SetOutputSampleRateProc = int32 (*)(intptr_t handle, int32 rate);
    using REX2RenderSliceProc = int32 (*)(intptr_t handle, int32 slice, int32 frames, float* outputs[2]);
    using REX2StartPreviewProc = int32 (*)(intptr_t handle);
    using REX2StopPreviewProc = int32 (*)(intptr_t handle);
    using REX2RenderPreviewBatchProc = int32 (*)(intptr_t handle, int32 frames, float* outputs[2]);
    using REX2SetPreviewTempoProc = int32 (*)(intptr_t handle, int32 tempo);
}

class REX2Library
{
public:
    static constexpr int32 kSuccess = 1;
    static constexpr int32 kNotLoadable = 101;
    static constexpr int32 kNotLoaded = 200;
    static constexpr int32 kAlreadyLoaded = 201;

    // 1, 101 (no usable library) or 201 (one is loaded; the load count grows).
    static int32 load();
    // The load count drops; at 0 "Close" is called and the bundle released.
    static void unload();
    // The load as a document asks for it: loads unless loaded, and marks the
    // library loaded when that worked.
    static bool ensureLoaded();
    static bool isLoaded();

    // Documents tell the binding of their lives.
    static void documentCreated();
    static void documentDestroyed();
    static int32 liveDocuments();

    // The program's exit: unloads when no document lives; in any case the
    // last document destroyed afterwards unloads.
    static void terminate();
    // Unloads whatever is loaded and forgets the exit, for tests that each
    // start from an unloaded library; no document may be alive.
    static void resetForTests();

    // The entry points; 200 while no library is loaded.
    static int32 create(intptr_t* handle, const char* bytes, int32 size);
    static int32 destroy(intptr_t* handle);
    static int32 getInfo(intptr_t handle, REX2Info& info);
    static int32 getSliceInfo(intptr_t handle, int32 slice, REX2SliceInfo& info);
    static int32 renderSlice(intptr_t handle, int32 slice, int32 frames, float* left, float* right);
    static int32 startPreview(intptr_t handle);
    static int32 stopPreview(intptr_t handle);
    static int32 renderPreviewBatch(intptr_t handle, int32 frames, float* left, float* right);
};
