#include "base/archive/fnewarchive.h"

#include "base/streams/fstream.h"
#include "base/object/cmobject.h"

#include <string>

namespace
{

enum RecordTag : int16
{
    kNullRecord = 0,
    kObjectRecord = 1,
    kSharedObjectRecord = 2,
    kReferenceRecord = 3
};

constexpr int32 kMaxClassNameLength = 1024;

} // namespace

int32 FArchive::getError()
{
    if (error == 0 && stream && stream->hasFailed()) error = -99;
    return error;
}

void FArchive::clearError()
{
    error = 0;
    if (stream) stream->clearFailed();
}

FNewArchive::FNewArchive(FStream* stream, bool writing) : FArchive(stream), writing(writing) {}

FNewArchive::~FNewArchive()
{
    for (auto& entry : written)
        entry.first->releaseRef();
    for (CmObject* object : read)
        if (object) object->releaseRef();
}

bool FNewArchive::writeObject(CmObject* object, bool shared)
{
    if (getError() != 0) return false;
    auto fail = [this]()
    {
        if (error == 0) error = -98;
        return false;
    };
    if (!writing || !stream) return fail();

    if (!object) return stream->writeInt16(kNullRecord) || fail();

    if (shared)
    {
        auto known = written.find(object);
        if (known != written.end())
            return (stream->writeInt16(kReferenceRecord) && stream->writeInt32(known->second)) || fail();
    }

    FClass* record = object->classInfo();
    const char* name = record ? record->getPersistentName() : nullptr;
    size_t length = name ? std::char_traits<char>::length(name) : 0;
    if (length == 0 || length > static_cast<size_t>(kMaxClassNameLength)) return fail();

    if (shared)
    {
        // Entered before its data, so the object's own graph may refer back to it.
        object->retain();
        written.emplace(object, static_cast<int32>(written.size()));
    }
    if (!stream->writeInt16(shared ? kSharedObjectRecord : kObjectRecord) ||
        !stream->writeInt32(static_cast<int32>(length)) ||
        stream->writeRaw(name, static_cast<int64>(length)) != static_cast<int64>(length) ||
        !stream->writeInt16u(record->getVersion()))
        return fail();

    StreamSizedBlock block(stream);
    if (!block.beginWrite()) return fail();
    bool ok = object->writeBinary(*this);
    block.endWrite();
    if (!ok || stream->hasFailed()) return fail();
    return true;
}

CmObject* FNewArchive::readObject(const char* className, [[maybe_unused]] bool shared)
{
    // Whether a record is shared is stored with it, so that the table indexes
    // stay in step whichever flag the reader passes.
    if (getError() != 0) return nullptr;
    auto fail = [this](int32 code) -> CmObject*
    {
        if (error == 0) error = code;
        return nullptr;
    };
    if (writing || !stream) return fail(-98);

    int16 tag = 0;
    if (!stream->readInt16(tag)) return fail(-99);
    if (tag == kNullRecord) return nullptr;

    CmObject* object = nullptr;
    if (tag == kReferenceRecord)
    {
        int32 index = -1;
        if (!stream->readInt32(index)) return fail(-99);
        if (index < 0 || index >= static_cast<int32>(read.size()) || !read[static_cast<size_t>(index)])
            return fail(-97);
        object = read[static_cast<size_t>(index)];
        object->retain();
    }
    else if (tag == kObjectRecord || tag == kSharedObjectRecord)
    {
        int32 length = 0;
        if (!stream->readInt32(length)) return fail(-99);
        if (length < 1 || length > kMaxClassNameLength) return fail(-97);
        std::string name(static_cast<size_t>(length), '\0');
        uint16 version = 0;
        if (stream->readRaw(name.data(), length) != length || !stream->readInt16u(version)) return fail(-99);

        StreamSizedBlock block(stream);
        block.beginRead();
        if (stream->hasFailed()) return fail(-99);

        object = FClassRegistry::instance()->createInstance(name.c_str());
        size_t slot = read.size();
        if (tag == kSharedObjectRecord)
        {
            // A slot even for an object that cannot be made keeps later indexes right.
            read.push_back(object);
            if (object) object->retain();
        }
        if (!object)
        {
            block.endRead();
            return fail(-98);
        }

        uint16 outerVersion = classVersion;
        classVersion = version;
        bool ok = object->readBinary(*this);
        classVersion = outerVersion;
        block.endRead();
        if (!ok)
        {
            if (tag == kSharedObjectRecord)
            {
                read[slot] = nullptr;
                object->releaseRef();
            }
            object->releaseRef();
            error = -97;
            return nullptr;
        }
    }
    else
        return fail(-97);

    if (className && !object->isA(className))
    {
        object->releaseRef();
        error = -100;
        return nullptr;
    }
    return object;
}
