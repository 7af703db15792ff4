// A clip's grid definition: its binary record, the grid as an object of a
// binary archive and as an XML document, each written by the grid; the
// musical attributes the grid writes into an audio file, as the harness's
// script of them; and scripts of project tempo tracks to import from.
#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/uhostlist.h"
#include "base/streams/fmemorystream.h"
#include "base/utilities/cmrational.h"
#include "seeds/seeds.h"
#include "storage/xml/fxmlarchive.h"

#include <cstring>

namespace
{

// Produces the seeds of a grid definition in five forms, told apart by the first byte: 0 for the
// binary record, 1 for the archived object, 2 for XML, 3 for the script of file attributes and 4
// for a project's tempo track. The first three are archive contents that gridSeedWithForm
// prefixes; the last two are put together value by value through gridSeedPut, which copies a
// value's bytes in the machine's own order. The harness entry sends three grids of growing detail
// through forms 0 to 3, then adds the project scripts. The regression entry feeds a restored grid
// through form 3.
template <class T>
void gridSeedPut(Seeds::Bytes& bytes, T value)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// The harness's script of the musical attributes the grid wrote into a file.
Seeds::Bytes gridSeedFileScript(PGridDefinition& grid)
{
    auto* file = new AudioFile(nullptr, true);
    // Committing fails without a file on disk; the attributes are set before.
    grid.writeToFile(file, true);
    WzMedia::IAttributes* info = &file->getAttributes();
    Seeds::Bytes bytes{3};
    double tempo = 0.0, upbeat = 0.0, upTempo = 0.0;
    int64 beats = 0;
    auto* signature = dynamic_cast<CmRational*>(MediaInfo::getObject(info, "MusicalSignature"));
    // Each attribute found sets one bit, but all the values are written whether found or not, so
    // the fields keep their places. A file with just tempo and beats gives 1 + 4 = 5, with zeros
    // for the signature, upbeat and second tempo.
    uint8_t present = 0;
    if (MediaInfo::getFloat(info, "MusicalTempo", tempo)) present |= 1;
    if (signature) present |= 2;
    if (MediaInfo::getInt(info, "MusicalBeats", beats)) present |= 4;
    if (MediaInfo::getFloat(info, "MusicalUpbeat", upbeat)) present |= 8;
    if (MediaInfo::getFloat(info, "MusicalUpTempo", upTempo)) present |= 16;
    gridSeedPut<uint8_t>(bytes, present);
    gridSeedPut<double>(bytes, tempo);
    gridSeedPut<int32>(bytes, signature ? static_cast<int32>(signature->getNumerator()) : 0);
    gridSeedPut<int32>(bytes, signature ? static_cast<int32>(signature->getDenominator()) : 0);
    gridSeedPut<int32>(bytes, static_cast<int32>(beats));
    gridSeedPut<double>(bytes, upbeat);
    gridSeedPut<double>(bytes, upTempo);
    for (const char* key : {"AudioBeatList", "AudioTempiList"})
    {
        // A missing list is written as a count of 0 with no entries. A list that is found holds a
        // reference, which is released after its entries have been copied.
        Veltraxon::IList* list = MediaInfo::queryObject<Veltraxon::IList>(info, key);
        const int32 count = list ? list->getCount() : 0;
        gridSeedPut<uint16_t>(bytes, static_cast<uint16_t>(count));
        const bool beatList = std::strcmp(key, "AudioBeatList") == 0;
        for (int32 i = 0; i < count; ++i)
        {
            void* answer = nullptr;
            list->getAt(i)->queryInterface(WzMedia::IAttributes::iid, &answer);
            auto* entry = static_cast<WzMedia::IAttributes*>(answer);
            double position = 0.0, value = 0.0;
            int64 bar = 0;
            // Beat entries keep their position as a float and tempo entries as an integer, which
            // is converted so that both take the same 17 bytes: one byte, then two doubles. A
            // value that is not found stays 0.
            if (beatList)
                MediaInfo::getFloat(entry, "AudioMarkerPpq", position);
            else if (MediaInfo::getInt(entry, "AudioMarkerPosition", bar))
                position = static_cast<double>(bar);
            MediaInfo::getFloat(entry, "AudioMarkerValue", value);
            entry->release();
            gridSeedPut<uint8_t>(bytes, beatList ? 3 : 7);
            gridSeedPut<double>(bytes, position);
            gridSeedPut<double>(bytes, value);
        }
        if (list) list->release();
    }
    file->releaseRef();
    return bytes;
}

// One tempo event of a project script. It is written field by field, so it takes 8 + 4 + 1 = 13
// bytes, without the padding the struct has in memory.
struct GridSeedEvent
{
    double ppq;
    float bpm;
    uint8_t function;
};

// Writes a four byte head, the events, then start and length. One event gives 4 + 13 + 16 = 33
// bytes. The event count has a single byte, so a script can hold no more than 255 events.
Seeds::Bytes gridSeedProject(uint8_t numerator, uint8_t denominator,
                             std::initializer_list<GridSeedEvent> events, double start, double length)
{
    Seeds::Bytes bytes{4, numerator, denominator, static_cast<uint8_t>(events.size())};
    for (const GridSeedEvent& event : events)
    {
        gridSeedPut<double>(bytes, event.ppq);
        gridSeedPut<float>(bytes, event.bpm);
        gridSeedPut<uint8_t>(bytes, event.function);
    }
    gridSeedPut<double>(bytes, start);
    gridSeedPut<double>(bytes, length);
    return bytes;
}

// The content is taken by value, so putting the form byte in front changes this function's own
// copy.
Seeds::Bytes gridSeedWithForm(uint8_t form, Seeds::Bytes content)
{
    content.insert(content.begin(), form);
    return content;
}

} // namespace

QUIVRA_SEEDS(gridstorage)
{
    std::vector<Seeds::Seed> seeds;
    // Kind 0 is a grid as constructed, kind 1 adds beats, tempos and variations, and kind 2 puts a
    // signature, an offset and a moved position on top of these. Four forms of each give twelve
    // seeds, named from grid-0-record to grid-2-file.
    for (int32 kind = 0; kind < 3; ++kind)
    {
        auto* grid = new PGridDefinition;
        if (kind >= 1)
        {
            grid->setBeats(16);
            grid->setTempo(96.0f);
            grid->setTempoAtBar(2, 72.0f);
            grid->setVariation(5, 3, 0.25);
            grid->setVariation(2, 2, -0.125);
        }
        if (kind == 2)
        {
            grid->setSignature(3, 4);
            grid->setOffset(0.4);
            bool before = false, after = false;
            grid->setPositionTime(7, 4, 1.3, before, after);
        }
        const std::string name = "grid-" + std::to_string(kind);
        {
            FMemoryStream stream;
            {
                // The archive has a scope of its own, so it is destroyed before the stream's
                // content is taken; the same holds for the two blocks below.
                FNewArchive archive(&stream, true);
                grid->writeBinary(archive);
            }
            seeds.push_back({name + "-record", gridSeedWithForm(0, Seeds::contentOf(stream))});
        }
        {
            FMemoryStream stream;
            {
                FNewArchive archive(&stream, true);
                archive.writeObject(grid, true);
            }
            seeds.push_back({name + "-object", gridSeedWithForm(1, Seeds::contentOf(stream))});
        }
        {
            FMemoryStream stream;
            {
                FXmlArchive archive(&stream, true);
                archive.addRoot("object", grid);
                archive.write("Doc");
            }
            seeds.push_back({name + "-xml", gridSeedWithForm(2, Seeds::contentOf(stream))});
        }
        seeds.push_back({name + "-file", gridSeedFileScript(*grid)});
        grid->releaseRef();
    }
    seeds.push_back({"project-bars", gridSeedProject(4, 4, {{3840.0, 60.0f, 0}}, 0.0, 10.0)});
    seeds.push_back(
        {"project-ramp", gridSeedProject(4, 4, {{1920.0, 120.0f, 1}, {3840.0, 80.0f, 0}}, 0.0, 8.0)});
    seeds.push_back({"project-midbar", gridSeedProject(3, 4, {{2000.0, 100.0f, 0}}, 1.0, 6.0)});
    return seeds;
}

// A tempo mark at bar 0 whose scaling takes every later bar past the largest
// tempo: the search for a time in those bars once ran its index past 2^63.
QUIVRA_REGRESSIONS(gridstorage)
{
    auto* grid = new PGridDefinition;
    FAttributes stored;
    grid->setBeats(16);
    // The grid's own attributes are the base, so the restored list is complete and differs from a
    // normal one just by the mark queued below.
    grid->storeAttributes(stored);
    auto* mark = new FAttributes;
    mark->setInt("Bar", 0);
    mark->setFloat("Tempo-Scaling", 2.0e97);
    stored.queueObject("TempoMark", mark);
    grid->restoreAttributes(stored);
    // The restored grid is written again as a file script, so the seed holds the attributes
    // computed from the mark and not the mark itself.
    std::vector<Seeds::Seed> seeds{{"tempo-past-the-largest", gridSeedFileScript(*grid)}};
    grid->releaseRef();
    return seeds;
}
