// Seeds of the track data object harness: binary records written by the
// track itself (and the older records it still reads, built by hand), and
// attribute lists as the track stores them.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/cmuid.h"
#include "base/streams/fmemorystream.h"
#include "model/tracks/mtrack.h"

#include <cstring>

namespace {

using Seeds::Bytes;
using Seeds::Seed;

// Takes over the caller's reference, so a freshly made object can be passed straight in; the
// caller must not release it again.
Bytes archived(CmObject* object)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(object);
    }
    object->releaseRef();
    return Seeds::contentOf(stream);
}

// The new list is handed on with its one reference; the callers here pass it directly to another
// function and keep no pointer to it.
FAttributes* gainList(int32 gain)
{
    auto* list = new FAttributes;
    list->setInt("Gain", gain);
    return list;
}

// Little-endian pieces of a hand-built record.
void put16(Bytes& bytes, int32 value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// The int64 parameter takes sizes as well as -1. Only the low 32 bits are written, so -1 gives FF
// FF FF FF.
void put32(Bytes& bytes, int64 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void putName(Bytes& bytes, const char* text)
{
    // The stored length counts the terminating null: "Mixer" gives 6 and six bytes, an empty text
    // gives 1 and a single null.
    const size_t length = std::strlen(text) + 1;
    put32(bytes, static_cast<int64>(length));
    bytes.insert(bytes.end(), text, text + length);
}

// One MTrack record of an older class version.
Bytes oldRecord(int32 version, const Bytes& data)
{
    Bytes bytes;
    // The order is fixed: -1, the class name with its length, the 16-bit version, the length of
    // the data, then the data. The length is taken from the vector, so it matches whatever the
    // caller built.
    put32(bytes, -1);
    putName(bytes, "MTrack");
    put16(bytes, version);
    put32(bytes, static_cast<int64>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(mtrack)
{
    std::vector<Seed> seeds;

    auto* kept = new MTrack(nullptr, PConnectionInfo("Mixer", 3));
    kept->setDeviceAttributes(gainList(9));
    seeds.push_back({"owned-kept-state", archived(kept)});

    PConnectionInfo withAllocation("Mixer", 4);
    auto* allocation = new FMemoryStream;
    allocation->setByteOrder(1);
    allocation->writeInt32(77);
    withAllocation.setObject(allocation);
    // `withAllocation` goes on holding the stream after this; it is used here and again for the
    // last seed.
    allocation->releaseRef();
    seeds.push_back({"owned-allocation", archived(new MTrack(nullptr, withAllocation))});
    seeds.push_back({"owned-bare", archived(new MTrack(nullptr, PConnectionInfo("Mixer", 5)))});
    seeds.push_back({"port", archived(new MTrack(nullptr, PConnectionInfo("Device", "Out 1")))});
    seeds.push_back({"node", archived(new MTrack(nullptr, PConnectionInfo("Device\\Node")))});

    Bytes shortID;
    put16(shortID, 0);
    putName(shortID, "Device");
    // 513 is 0x0201 and is stored as 01 02, two different bytes, so a reader that swapped them
    // would get another number.
    put16(shortID, 513);
    seeds.push_back({"version0", oldRecord(0, shortID)});

    Bytes setup;
    put16(setup, 1);
    putName(setup, "Mixer");
    put32(setup, 3);
    // The 8 is the count of raw bytes that the loop below appends; change the two together.
    put32(setup, 8);
    for (uint8_t byte : {0x88, 0x66, 0x44, 0x22, 0, 0, 0, 77})
        setup.push_back(byte);
    seeds.push_back({"version1-setup", oldRecord(1, setup)});

    Bytes nested;
    put16(nested, 1);
    putName(nested, "Mixer");
    put32(nested, 3);
    // The nested list is a complete archive of its own. It is built first because its size has to
    // stand in front of it.
    const Bytes list = archived(gainList(66));
    put32(nested, static_cast<int64>(list.size()));
    nested.insert(nested.end(), list.begin(), list.end());
    seeds.push_back({"nested-state", oldRecord(2, nested)});

    Bytes oldID;
    put16(oldID, 5);
    putName(oldID, "");
    put32(oldID, 0);
    // The text has 32 characters, so the length written before it is 33.
    putName(oldID, "0123456789ABCDEF0123456789ABCDEF");
    seeds.push_back({"old-device-id", oldRecord(2, oldID)});

    // Attribute lists as the track stores them.
    auto* stored = new FAttributes;
    auto* track = new MTrack(nullptr, PConnectionInfo("Mixer", 3));
    track->setDeviceAttributes(gainList(21));
    track->storeAttributes(*stored);
    track->releaseRef();
    seeds.push_back({"list-owned", archived(stored)});

    auto* older = new FAttributes;
    older->setInt("Connection Type", 6);
    // The id is on the stack and the list gets its address, so the list is archived while this
    // function still runs. Its digits are those of the text in the record above.
    CmUID id(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    older->storeObject("DeviceID", &id);
    seeds.push_back({"list-old-device-id", archived(older)});

    auto* allocated = new FAttributes;
    // The variable is free for a new track because the one before was released after its
    // attributes were stored.
    track = new MTrack(nullptr, withAllocation);
    track->storeAttributes(*allocated);
    track->releaseRef();
    seeds.push_back({"list-allocation", archived(allocated)});
    return seeds;
}
