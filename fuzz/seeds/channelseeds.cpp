// Seeds of the channel harness: speaker arrangements as the mixer settings
// store them (stereo, a surround layout, more than 32 records) and the EQ
// device's binary form.
#include "seeds/seeds.h"

#include "audio/mixer/qebspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <vector>

namespace
{

// Goes through the arrangement's own writer, with one speaker for each azimuth in the list.
Seeds::Bytes arrangementBytes(const std::vector<float>& azimuths)
{
    auto* arrangement = new QEBSpeakerArrangement;
    arrangement->name.assign(u"Seed");
    // The count comes first because the loop below fetches the speakers by index.
    arrangement->setSpeakerCount(static_cast<int32>(azimuths.size()));
    for (size_t i = 0; i < azimuths.size(); ++i)
        arrangement->getSpeaker(static_cast<int32>(i))->setStoredAzimuth(azimuths[i]);
    FMemoryStream stream;
    FNewArchive archive(&stream, true);
    arrangement->writeBinary(archive);
    arrangement->releaseRef();
    return Seeds::contentOf(stream);
}

// Writes the fields directly to the stream instead of filling an arrangement object: a name, a
// float and the count, then 40 records of two strings and three floats. The count word and the
// loop bound must stay equal.
Seeds::Bytes manySpeakers()
{
    FMemoryStream stream;
    FString::writeToStreamer(stream, "Many", 4, true);
    stream.writeFloat(0.0f);
    stream.writeInt32(40);
    for (int32 i = 0; i < 40; ++i)
    {
        FString::writeToStreamer(stream, "S", 1, true);
        FString::writeToStreamer(stream, "s", 1, true);
        // The values step by 9 from 0 to 351, so each record is different.
        stream.writeFloat(static_cast<float>(i * 9));
        stream.writeFloat(0.0f);
        stream.writeFloat(1.0f);
    }
    return Seeds::contentOf(stream);
}

Seeds::Bytes eqBytes(int32 version, int32 bands)
{
    FMemoryStream stream;
    stream.writeInt32(version);
    // The size covers what follows it: 4 bytes for the band count, 20 for each band's five words
    // and 8 for the two closing words. Four bands give 92 and six give 132. A field added to the
    // loop must be added here too.
    stream.writeInt32(4 + bands * 20 + 8);
    stream.writeInt32(bands);
    for (int32 b = 0; b < bands; ++b)
    {
        stream.writeInt32(1);
        stream.writeInt32(b + 1);
        stream.writeInt32(16383 + b * 100);
        stream.writeFloat(250.0f * static_cast<float>(b + 1));
        stream.writeInt32(615);
    }
    stream.writeInt32(16383);
    stream.writeInt32(0);
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(channelbinary)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"stereo", arrangementBytes({120.0f, 60.0f})});
    // The values 400 and -45 lie outside a single turn of 0 to 360 degrees.
    seeds.push_back({"surround", arrangementBytes({120.0f, 60.0f, 90.0f, 400.0f, 225.0f, -45.0f})});
    seeds.push_back({"many-speakers", manySpeakers()});
    seeds.push_back({"eq-four-bands", eqBytes(1000, 4)});
    seeds.push_back({"eq-six-bands", eqBytes(1, 6)});
    // The version is one above the 1000 of the first EQ seed, and the bands are the same, so the
    // two differ in that word alone.
    seeds.push_back({"eq-newer-version", eqBytes(1001, 4)});
    return seeds;
}
