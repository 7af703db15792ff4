#pragma once
// Shared pieces of the GUI tests: an archive over a memory stream whose
// version and error the test sets.

#include "base/archive/farchive.h"
#include "base/streams/fmemorystream.h"

#include <vector>

namespace GuiTesting
{

class TestArchive : public FArchive
{
public:
    TestArchive(FStream* stream, bool writing, int32 archiveVersion = 2) : FArchive(stream, writing)
    {
        version = archiveVersion;
    }
    using FArchive::readObject;
    using FArchive::writeObject;
    bool writeObject(CmObject*, bool) override { return false; }
    CmObject* readObject(const char*, bool) override { return nullptr; }
    bool writeClass(FClass*) override { return false; }
    FClass* readClass() override { return nullptr; }
    void setError(int32 code) { error = code; }
};

// The stream's bytes as int32 values.
inline std::vector<int32> int32sOf(FMemoryStream& stream)
{
    std::vector<int32> values;
    stream.rewind();
    int32 value;
    while (stream.readInt32(value))
        values.push_back(value);
    return values;
}

} // namespace GuiTesting
