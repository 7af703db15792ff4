// The text editor buffer's binary records: the first byte is the archive
// version the record is read with (0: the oldest raw block, else five words
// and an attribute list), the rest the record. What was read is stored again.
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "gui/text/utexteditorbuffer.h"

#include <cstddef>
#include <cstdint>

namespace
{

// An archive of one stream whose version the input chose.
class EditorBufferFuzzArchive : public FArchive
{
public:
    EditorBufferFuzzArchive(FStream* stream, bool writing, int32 archiveVersion) : FArchive(stream, writing)
    {
        version = archiveVersion;
    }
    using FArchive::readObject;
    using FArchive::writeObject;
    bool writeObject(CmObject*, bool) override { return false; }
    CmObject* readObject(const char*, bool) override { return nullptr; }
    bool writeClass(FClass*) override { return false; }
    FClass* readClass() override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    FMemoryStream stream;
    stream.writeRaw(data + 1, static_cast<int64>(size - 1));
    stream.seek(0, 0);
    EditorBufferFuzzArchive archive(&stream, false, data[0] == 0 ? 0 : 1);
    auto* buffer = new UTextEditorBuffer(false);
    buffer->readBinary(archive);
    buffer->detectUtf8();
    Veltraxon::String line;
    buffer->getSingleLineText(line, 64);
    buffer->hasLetterOrDigit();
    FMemoryStream written;
    EditorBufferFuzzArchive writer(&written, true, 1);
    buffer->writeBinary(writer);
    buffer->releaseRef();
    return 0;
}
