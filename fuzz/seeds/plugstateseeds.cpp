// Seeds of the plug-in state harness: the attribute lists storePlugState
// writes, saved as a binary list: a block under its class identifier, the
// parameter form's floating-point and integer attributes, and both at once
// with a numeric text.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

namespace
{

// The harness's block plug-in identifies itself by the bytes 00 11 22 .. FF.
const char* const kPlugStateSeedKey = "00112233445566778899AABBCCDDEEFF";

Seeds::Bytes plugStateSeed(bool block, bool parameters)
{
    auto* attributes = new FAttributes;
    if (block)
    {
        const char state[] = "\x01\x02state\x00\xFF";
        attributes->setBinary(kPlugStateSeedKey, state, sizeof state);
    }
    if (parameters)
    {
        attributes->setFloat("Gain", 0.5);
        attributes->setInt("Mode", 7);
        attributes->setFloat("Offset", -2.9);
        if (block) attributes->setString("Gone", "12");
    }
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        attributes->saveToStream(archive);
    }
    attributes->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(plugstate)
{
    return {{"block", plugStateSeed(true, false)},
            {"parameters", plugStateSeed(false, true)},
            {"both", plugStateSeed(true, true)}};
}
