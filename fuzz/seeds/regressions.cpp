// The inputs that found the faults mended alongside the harnesses, rebuilt
// from our own writers.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/cmregularexpression.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <cstring>

namespace {

using Seeds::Bytes;
using Seeds::Seed;

void putInt32(Bytes& bytes, size_t at, int32 value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

size_t find(const Bytes& bytes, const Bytes& part, size_t from = 0)
{
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), part.begin(), part.end());
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

Bytes int32Bytes(int32 value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// An array that holds itself, and two that hold each other: our own writer
// writes both, and reading them made objects without end.
Bytes cycleDocument()
{
    auto* self = new CmArray;
    self->add(self);
    auto* first = new CmArray;
    auto* second = new CmArray;
    first->add(second);
    second->add(first);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot("self", self);
        archive.addRoot("first", first);
        archive.write("Doc");
    }
    self->removeAll();
    second->removeAll();
    self->releaseRef();
    first->releaseRef();
    second->releaseRef();
    return Seeds::contentOf(stream);
}

// A message whose value count is far beyond its entries.
Bytes messageWithCount(int32 count, bool simple)
{
    FMessage message("zzzz");
    message.setInt("a", 1);
    message.setInt("b", 2);
    FMemoryStream stream;
    if (simple)
    {
        FSimpleArchive archive(&stream, true);
        message.writeBinary(archive);
    }
    else
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&message, true);
    }
    Bytes bytes = Seeds::contentOf(stream);
    const size_t name = find(bytes, Seeds::bytesOf("zzzz"));
    const size_t at = find(bytes, int32Bytes(2), name);
    if (at != std::string::npos) putInt32(bytes, at, count);
    return bytes;
}

} // namespace

// A cycle of objects in the XML archive (stack overflow).
QUIVRA_REGRESSIONS(xmlarchive)
{
    return {{"fault-1-objects-that-hold-themselves", cycleDocument()}};
}

QUIVRA_REGRESSIONS(newarchive)
{
    std::vector<Seed> seeds;
    // A holding array read back (its elements leaked).
    {
        auto* array = new CmArray;
        auto* element = new CmRegularExpression("held", true);
        array->add(element);
        array->add(element);
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(array, true);
        }
        seeds.push_back({"fault-2-holding-array", Seeds::contentOf(stream)});
        array->releaseRef();
        element->releaseRef();
    }
    // An attribute list whose legacy object entry refers back to the list.
    {
        auto* list = new FAttributes;
        list->setInt("abcde", 77);
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(list, true);
        }
        list->releaseRef();
        Bytes bytes = Seeds::contentOf(stream);
        Bytes entry = int32Bytes(6);
        const Bytes key = Seeds::bytesOf(std::string("abcde", 6));
        entry.insert(entry.end(), key.begin(), key.end());
        const size_t at = find(bytes, entry);
        if (at != std::string::npos && at >= 8)
        {
            // Same size: key "abcdefg", type 2 (object), kind 8, back-reference.
            Bytes crafted = int32Bytes(8);
            const Bytes longer = Seeds::bytesOf(std::string("abcdefg", 8));
            crafted.insert(crafted.end(), longer.begin(), longer.end());
            crafted.push_back(2);
            crafted.push_back(0);
            crafted.push_back(8);
            crafted.push_back(0);
            const Bytes back = int32Bytes(static_cast<int32>(at) - 8);
            crafted.insert(crafted.end(), back.begin(), back.end());
            std::copy(crafted.begin(), crafted.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            seeds.push_back({"fault-4-list-inside-itself", bytes});
        }
    }
    seeds.push_back({"fault-5-message-count", messageWithCount(0x7fffffff, false)});
    return seeds;
}

// An array whose stored growth step and count ask for gigabytes.
QUIVRA_REGRESSIONS(containers)
{
    std::vector<Seed> seeds;
    auto* array = new CmArray(0, 10);
    array->ownership = 1;
    array->add(new CmRegularExpression("one", true));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        array->writeBinary(archive);
    }
    array->releaseRef();
    Bytes bytes{0};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    Bytes step = bytes;
    putInt32(step, 1, 200000000);
    seeds.push_back({"fault-3-growth-step", step});
    Bytes count = bytes;
    putInt32(count, 1, 0x7fffffff);
    putInt32(count, 1 + 4 + 2, 0x7fffffff);
    seeds.push_back({"fault-3-growth-step-and-count", count});
    return seeds;
}

// The message body as the network reads it, with a count beyond its entries.
QUIVRA_REGRESSIONS(lanmessage)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    {
        FSimpleArchive archive(&stream, true);
        FString name("Receiver");
        name.writeBinary(archive);
        stream.writeInt32(0);
    }
    Bytes bytes = Seeds::contentOf(stream);
    // The body in the network's (big-endian) order with the count patched.
    FMessage message("zzzz");
    message.setInt("a", 1);
    FMemoryStream body;
    body.setByteOrder(1);
    {
        FSimpleArchive archive(&body, true);
        message.writeBinary(archive);
    }
    Bytes rest = Seeds::contentOf(body);
    const Bytes one{0, 0, 0, 1};
    const size_t at = find(rest, one, find(rest, Seeds::bytesOf("zzzz")));
    if (at != std::string::npos) std::copy_n(Bytes{0x7f, 0xff, 0xff, 0xff}.begin(), 4, rest.begin() + static_cast<std::ptrdiff_t>(at));
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return {{"fault-5-message-count", bytes}};
}

// An XML document that starts inside the data, followed by junk.
QUIVRA_REGRESSIONS(expatparser)
{
    return {{"fault-6-junk-after-a-root-inside", Seeds::bytesOf("\x07pad..<a><b/></a>junk after it")}};
}
