/*
 * Reads a Standard MIDI File into two flat lists, events and tempo changes, both ordered by tick,
 * and converts ticks to seconds. Loading reads the whole file into memory and passes it to the
 * parser, which runs the collector over it and then sorts what was collected. The time conversion
 * relies on that order and on the division taken from the header, so it needs a successful parse
 * first.
 */
#include "midi/preview/pmidifile.h"

#include "base/files/ffiletype.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "midi/smf/midifilereader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

CM_IMPLEMENT_CLASS(PMidiFile, CmObject, 1);

namespace
{

// The preview's view of a file through the one codec: channel and system
// exclusive events of every chunk and the tempo events, nothing else.
class PMidiFileCollector : public MidiFileReader
{
public:
    PMidiFileCollector(FStream& stream, std::vector<PMidiFile::Event>& events,
                       std::vector<std::pair<int64, double>>& tempi)
        : MidiFileReader(stream), events(events), tempi(tempi)
    {
    }

    // SMPTE divisions and format 2 are not played by previews.
    bool onHeaderRead() override
    {
        // The division must be positive because secondsAt divides by it.
        return header.format <= 1 && header.format >= 0 && !header.isSmpte && header.division > 0;
    }
    // Every chunk gets the same track, and the callbacks ignore it, so the events of all chunks
    // land in one list.
    Track createTrack(int32) override { return this; }
    void setTrackName(Track, const char8*) override {}
    void endTrack(Track, int64) override {}
    void onChannelEvent(Track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        PMidiFile::Event event{time, {status, data1}};
        // A program change (0xC0) stays at two bytes, a note-on (0x90) gets its velocity as the
        // third.
        if (Smf::dataBytesOf(status) == 2) event.bytes.push_back(data2);
        events.push_back(std::move(event));
    }
    void onSysex(Track, int64 time, const uint8* bytes, int32 size) override
    {
        events.push_back({time, std::vector<uint8>(bytes, bytes + size)});
    }
    void onMetaEvent(Track, int64, uint8, int32, const uint8*) override {}
    void onTextEvent(Track, int64, uint8, int32, const uint8*) override {}
    void onTempo(int64 time, float secondsPerQuarter) override
    {
        // Seconds become microseconds per quarter: 0.5 gives 500000.
        tempi.emplace_back(time, double(secondsPerQuarter) * 1e6);
    }
    void onTimeSignature(int64, int32, int32) override {}
    bool onMarker(int64, uint8, int32, const uint8*) override { return true; }

private:
    std::vector<PMidiFile::Event>& events;
    std::vector<std::pair<int64, double>>& tempi;
};

} // namespace

PMidiFile::PMidiFile(const char8* text)
{
    setPath(text);
}

void PMidiFile::setPath(const char8* text)
{
    path = text ? text : "";
}

const FFileType& PMidiFile::fileType()
{
    static const FFileType type(u"MIDI File", u"Midi", u"mid", u"mid", u"audio/midi", u"audio/x-midi");
    return type;
}

bool PMidiFile::load()
{
    std::ifstream file(path.text8(), std::ios::binary);
    if (!file) return false;
    std::vector<uint8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parse(bytes.data(), static_cast<int64>(bytes.size()));
}

bool PMidiFile::parse(const uint8* bytes, int64 size)
{
    events.clear();
    tempi.clear();
    // The lists are already empty here, so refused input leaves no old events behind. The upper
    // bound keeps the size within the int32 the stream takes.
    if (!bytes || size <= 0 || size > 0x7FFFFFFF) return false;
    // Borrowed and only read.
    FMemoryStream stream(const_cast<uint8*>(bytes), int32(size));
    std::vector<std::pair<int64, double>> tempoEvents;
    PMidiFileCollector reader(stream, events, tempoEvents);
    if (!reader.readFile(-1.0))
    {
        // Events gathered before the failure are dropped; the tempi are still in the local list.
        events.clear();
        return false;
    }
    format = reader.getHeader().format;
    division = reader.getHeader().division;
    for (const auto& [tick, micros] : tempoEvents)
        tempi.push_back({tick, micros});
    // Chunks are read one after another, so ticks can jump back between them. The stable sort
    // keeps events of equal tick in reading order.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::stable_sort(tempi.begin(), tempi.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    return true;
}

double PMidiFile::secondsAt(int64 tick) const
{
    double seconds = 0.0;
    int64 from = 0;
    // Until the first tempo event the format's default applies, 120 quarters a minute.
    double micros = 500000.0;
    for (const Tempo& tempo : tempi)
    {
        if (tempo.tick >= tick) break;
        // Adds the stretch that ran at the previous tempo. With division 480 and a change to
        // 250000 at tick 960, tick 1440 gives 1.0 + 0.25 = 1.25 seconds.
        seconds += double(tempo.tick - from) * micros / 1e6 / division;
        from = tempo.tick;
        micros = tempo.microsecondsPerQuarter;
    }
    return seconds + double(tick - from) * micros / 1e6 / division;
}
