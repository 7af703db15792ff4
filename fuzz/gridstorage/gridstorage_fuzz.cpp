// A clip's grid definition as it is stored and imported: the first byte picks
// the form of the rest. 0 the grid's binary record, 1 the grid as an object of
// a binary archive, 2 an XML document, 3 an audio file's musical attributes
// (a script of their values, see gridFile), 4 the project's tempo and
// signature tracks over a span (a script of tempo events, see gridProject).
// What is read is then converted through, and its attribute form must read
// back into the same grid.
#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/uhostlist.h"
#include "base/utilities/cmrational.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Reads little-endian values off the input; zeros past its end.
struct GridScript
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    // Reads are all or nothing: a value that doesn't fit whole comes back as zero, yet the
    // position still moves on, so everything after it is zero too. With size 10 and at 8, a double
    // needs byte 16 and yields 0.0; a following byte starts at 16 and yields 0.
    template <class T>
    T next()
    {
        T value{};
        // Copied rather than cast because values are packed without padding: a double after one
        // leading byte starts at offset 1.
        if (at + sizeof(T) <= size) std::memcpy(&value, data + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
};

// Shared end of every form: calls each conversion with fixed arguments, then checks the round trip
// through attributes. The results are only summed, since no particular value is expected of them.
void useGrid(PGridDefinition& grid)
{
    double sum = 0.0;
    for (double ppq : {-500.0, 0.0, 1.0, 480.5, 5767.0, 1.0e5, 1.0e9})
    {
        const double seconds = grid.ppqToSeconds(ppq);
        sum += seconds + grid.secondsToPpq(seconds);
    }
    for (int32 level = 0; level <= 8; ++level)
        for (int64 index : {int64(-3), int64(0), int64(1), int64(5), int64(1001)})
        {
            // Preset to zero, as are the mark variables below, so the sum never takes in an
            // indeterminate value if a call leaves its output alone.
            double seconds = 0.0;
            grid.positionToTime(index, level, seconds);
            int64 markIndex = 0;
            int32 markLevel = 0;
            sum += seconds + grid.previousVariation(index, level, markIndex, markLevel) +
                   grid.nextVariation(index, level, markIndex, markLevel);
        }
    Veltraxon::BarBeatPosition info;
    grid.getBarInfo(12345.6, info);
    sum += grid.barToPpq(3, 2, 1.5) + grid.averageTempo();
    int32 bars = 0, beats = 0;
    // The length 2^35 = 34359738368 is beyond int32, while both results are int32. The int64 cast
    // is needed because shifting a plain int by 35 is undefined.
    grid.lengthToBarsBeats(44100.0, int64(1) << 35, bars, beats);
    (void)sum;

    // Once read, the grid's values are valid: its attribute form reads back
    // into the very same grid.
    FAttributes stored;
    // A grid that declines to store itself ends the check here without counting as a failure.
    if (!grid.storeAttributes(stored)) return;
    PGridDefinition back;
    // The comparison runs only after a successful restore; either one failing stops the process.
    if (!back.restoreAttributes(stored) || !back.isEqual(&grid)) __builtin_trap();
}

// Builds the file from a fixed head of 37 bytes (1 + 8 + 4 + 4 + 4 + 8 + 8) followed by two
// counted lists. The caller owns the returned reference and must release it.
AudioFile* gridFile(GridScript& script)
{
    auto* file = new AudioFile(nullptr, true);
    file->setSampleRate(44100.0f);
    // 441000 frames at 44100 per second make a file of 10 seconds.
    file->setFrameCount(441000);
    WzMedia::IAttributes* info = &file->getAttributes();
    // One bit per attribute: 5 = 1 + 4 sets the tempo and the beats and leaves the other three
    // absent.
    const auto present = script.next<uint8_t>();
    // All six values are read before any bit is tested, so the lists start at the same offset
    // whichever attributes are present. Reordering these reads would change the meaning of
    // existing inputs.
    const double tempo = script.next<double>();
    const auto numerator = script.next<int32>();
    const auto denominator = script.next<int32>();
    const auto beats = script.next<int32>();
    const double upbeat = script.next<double>();
    const double upTempo = script.next<double>();
    if (present & 1) MediaInfo::setFloat(info, "MusicalTempo", tempo, 0);
    if (present & 2)
    {
        // Numerator and denominator go in as read, zero and negative values included.
        auto* signature = new CmRational(numerator, denominator);
        MediaInfo::setObject(info, "MusicalSignature", signature, 0);
        signature->releaseRef();
    }
    if (present & 4) MediaInfo::setInt(info, "MusicalBeats", beats, 0);
    if (present & 8) MediaInfo::setFloat(info, "MusicalUpbeat", upbeat, 0);
    if (present & 16) MediaInfo::setFloat(info, "MusicalUpTempo", upTempo, 0);
    for (const char* key : {"AudioBeatList", "AudioTempiList"})
    {
        // A count above 512 is cut, and the surplus entries are not skipped: with 600, the bytes
        // of entry 513 are read as the start of what follows.
        const int32 count = std::min<int32>(script.next<uint16_t>(), 512);
        // A zero count leaves the key unset instead of storing an empty list.
        if (count == 0) continue;
        Veltraxon::IList* list = MediaInfo::newObjectList();
        const bool beatList = std::strcmp(key, "AudioBeatList") == 0;
        for (int32 i = 0; i < count; ++i)
        {
            WzMedia::IAttributes* entry = MediaInfo::newAttributeSet();
            // Each entry takes 17 bytes (1 + 8 + 8) whatever its kind bits say, so a missing
            // position or value doesn't shift the next entry.
            const auto kinds = script.next<uint8_t>();
            const double position = script.next<double>();
            const double value = script.next<double>();
            const char* positionKey = beatList ? "AudioMarkerPpq" : "AudioMarkerPosition";
            if (kinds & 1)
            {
                // Bit 4 stores the position as an integer and counts only together with bit 1.
                // Converting a non-finite or too large double to int64 is undefined, hence 0 for
                // the former and a clamp to 9e18, just below 2^63 (about 9.22e18). The float
                // branch passes the value on unchanged.
                if (kinds & 4)
                    MediaInfo::setInt(entry, positionKey,
                                      std::isfinite(position)
                                          ? static_cast<int64>(std::clamp(position, -9e18, 9e18))
                                          : 0,
                                      0);
                else
                    MediaInfo::setFloat(entry, positionKey, position, 0);
            }
            if (kinds & 2) MediaInfo::setFloat(entry, "AudioMarkerValue", value, 0);
            list->add(entry);
            entry->release();
        }
        MediaInfo::setObject(info, key, list, 0);
        list->release();
    }
    return file;
}

// Builds a small project from the script and derives the grid from a span of it.
void gridProject(GridScript& script)
{
    GDocument document;
    auto* root = new MRoot(&document);
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    const auto numerator = script.next<uint8_t>();
    const auto denominator = script.next<uint8_t>();
    // Values outside these bounds leave the signature track as the new root has it.
    if (numerator >= 1 && denominator >= 1 && denominator <= 64)
        root->getSignatureTrackEvent()->setSignature(int64(0), numerator, denominator);
    const int32 events = std::min<int32>(script.next<uint8_t>(), 32);
    for (int32 i = 0; i < events; ++i)
    {
        const double ppq = script.next<double>();
        const float bpm = script.next<float>();
        const auto function = script.next<uint8_t>();
        // Tested after all three reads, so a skipped event still consumes its 13 bytes and the
        // next one stays in step.
        if (!std::isfinite(ppq) || !std::isfinite(bpm)) continue;
        tempo->setTempoAt(std::clamp(ppq, 0.0, 1.0e5), std::clamp(bpm, 20.0f, 400.0f), function & 1);
    }
    const double start = script.next<double>();
    const double length = script.next<double>();
    PGridDefinition grid;
    // If either bound is not finite the grid keeps its default state, which must pass useGrid as
    // well.
    if (std::isfinite(start) && std::isfinite(length))
        grid.defineFromProject(root, std::clamp(start, 0.0, 300.0), std::clamp(length, 0.0, 30.0));
    useGrid(grid);
    root->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1) return 0;
    // The remainder makes every first byte valid: 7 picks form 2, the XML document.
    const uint8_t form = data[0] % 5;
    ++data;
    --size;
    if (form == 0)
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* grid = new PGridDefinition;
        // The result is not looked at, so a grid from a truncated record is used too.
        grid->readBinary(archive);
        useGrid(*grid);
        grid->releaseRef();
    }
    else if (form == 1)
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        if (CmObject* object = archive.readObject("PGridDefinition", true))
        {
            // The archive can hold an object of another class; the check must precede the cast,
            // and the object is released either way.
            if (object->isA("PGridDefinition")) useGrid(*static_cast<PGridDefinition*>(object));
            object->releaseRef();
        }
    }
    else if (form == 2)
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Doc"))
            if (auto* grid = static_cast<PGridDefinition*>(
                    archive.getRootObjects().getXmlObject("object", "PGridDefinition")))
                useGrid(*grid);
    }
    else if (form == 3)
    {
        GridScript script{data, size};
        AudioFile* file = gridFile(script);
        PGridDefinition grid;
        // The same grid is read twice, so the forced pass starts from whatever the first one left
        // in it.
        for (bool forced : {false, true})
            if (grid.readFromFile(file, forced)) useGrid(grid);
        file->releaseRef();
    }
    else
    {
        GridScript script{data, size};
        gridProject(script);
    }
    return 0;
}
