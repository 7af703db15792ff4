#pragma once

// Damaged data whose extra value names the object that holds it: written with
// an archive that writes that one object as shared wherever it is met, so the
// value goes out as a reference back to it.
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>

class SelfNamingArchive : public FNewArchive
{
public:
    SelfNamingArchive(FStream* stream, CmObject* named) : FNewArchive(stream, true), named(named) {}
    using FNewArchive::writeObject;
    bool writeObject(CmObject* object, bool shared) override
    {
        return FNewArchive::writeObject(object, shared || object == named);
    }

private:
    CmObject* named;
};

namespace SelfNaming
{

// Writes `holder` with an extra value under `selfKey` that names the holder
// itself and an integer 7 under `keptKey`, reads it back and checks that the
// value naming it was passed over, the integer kept, and that the object read
// is held by its reader alone. Takes over the caller's reference.
template <class THolder, class TKey>
void expectSelfValuePassedOver(THolder* holder, TKey selfKey, TKey keptKey)
{
    ASSERT_TRUE(holder->setInt(keptKey, 7));
    // Plain: the object in memory does not hold itself, only its record will.
    ASSERT_TRUE(holder->setObject(selfKey, holder));
    FMemoryStream stream;
    bool written = false;
    {
        SelfNamingArchive archive(&stream, holder);
        written = archive.writeObject(holder, true);
    }
    holder->setObject(selfKey, nullptr);
    const std::string kind = holder->className();
    holder->releaseRef();
    ASSERT_TRUE(written);
    stream.rewind();
    CmObject* object = nullptr;
    {
        FNewArchive archive(&stream, false);
        object = archive.readObject("CmObject", true);
    }
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isTypeOf(kind.c_str()));
    auto* read = static_cast<THolder*>(object);
    EXPECT_EQ(read->getObject(selfKey), nullptr);
    int64 kept = 0;
    EXPECT_TRUE(read->getInt(keptKey, kept));
    EXPECT_EQ(kept, 7);
    // With the archive gone, only the reader holds the object.
    EXPECT_EQ(read->getRefCount(), 1);
    read->releaseRef();
}

} // namespace SelfNaming
