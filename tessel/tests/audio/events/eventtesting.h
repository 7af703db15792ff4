#pragma once
// Helpers of the audio event tests: binary archive bytes of an object, and a
// reader that answers the class versions an older program recorded.

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace EventTesting
{

class VersionedArchive : public FNewArchive
{
public:
    VersionedArchive(FStream* stream, std::map<std::string, int32> versions)
        : FNewArchive(stream, false), versions(std::move(versions))
    {
    }
    int32 getClassVersion(const char* className) override
    {
        if (className)
            if (auto found = versions.find(className); found != versions.end()) return found->second;
        return FNewArchive::getClassVersion(className);
    }

private:
    std::map<std::string, int32> versions;
};

inline std::vector<uint8> bytesOf(CmObject* object, bool shared = false)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object, shared));
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

// The first object of the bytes, of the class asked for, read with the
// versions given; one reference for the caller.
template <class T>
T* readBack(const std::vector<uint8>& bytes, const char* className,
            std::map<std::string, int32> versions = {}, bool shared = false)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    VersionedArchive reader(&stream, std::move(versions));
    return static_cast<T*>(reader.readObject(className, shared));
}

} // namespace EventTesting
