// The plug-in preset file: its header and chunk directory, the chunks handed
// to a plug-in through their windows, the meta information and its rewrite
// position. The plug-ins here read everything they are given.
#include "audio/plugins/interface/qebpluginhelpers.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"

#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Reads its whole stream, as a careless plug-in might.
tresult drain(IBStream* stream)
{
    char piece[256];
    int32 got = 0;
    int32 total = 0;
    // Ends on a failed read, on a read of no bytes, or once 1 MiB has been counted. Full pieces of
    // 256 bytes reach that bound after 4096 reads, so a stream that keeps yielding data cannot
    // hold the run.
    while (stream->read(piece, sizeof(piece), &got) == kResultOk && got > 0 && total < (1 << 20))
        total += got;
    // A failed read counts as success too, so the caller sees every state as accepted.
    return kResultOk;
}

class Reader : public AudioEffect, public IProgramDataAccess
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        return AudioEffect::queryInterface(iid, obj);
    }
    // Both counting calls go to AudioEffect, so the object has one reference count whichever base
    // it is held through.
    uint32 addRef() override { return AudioEffect::addRef(); }
    uint32 release() override { return AudioEffect::release(); }
    tresult loadState(IBStream* stream) override { return drain(stream); }
    tresult programDataSupported(int32) override { return kResultOk; }
    tresult getProgramData(int32, int32, IBStream*) override { return kResultFalse; }
    tresult setProgramData(int32, int32, IBStream* stream) override { return drain(stream); }
};

class ControllerReader : public EditController
{
public:
    tresult syncFromComponentState(IBStream* stream) override { return drain(stream); }
    tresult loadControllerState(IBStream* stream) override { return drain(stream); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* stream = new FMemoryStream;
    Fuzzing::fill(*stream, data, size);
    auto* component = new Reader;
    auto* controller = new ControllerReader;
    {
        // This scope destroys the file objects before the stream they were built on is released.
        PresetFile file(stream);
        if (file.readChunkDirectory())
        {
            // The class ID is the one the input itself names, so the input need not match a fixed
            // plug-in.
            PresetFile::readPresetFile(stream, file.getClassID(), component, controller);
            file.applyProgramData(component, -1, 0);
            int32 metaSize = 0;
            // The null buffer asks for the size alone; the second call fills a buffer of exactly
            // that size.
            if (file.getMetaInfo(nullptr, metaSize))
            {
                std::vector<char8> text(static_cast<size_t>(metaSize));
                file.getMetaInfo(text.data(), metaSize);
            }
            if (file.rewindForMetaInfo())
            {
                // This changes the stream in place, so it comes after the reads above; the new
                // directory is then parsed by a fresh object.
                file.putMetaInfo("<MetaInfo/>");
                file.writeChunkDirectory();
                PresetFile again(stream);
                again.readChunkDirectory();
            }
        }
    }
    controller->release();
    component->release();
    stream->releaseRef();
    return 0;
}
