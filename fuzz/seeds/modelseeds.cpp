// Seeds of the project-object harness: the default object of every class the
// registry can make (model, devices, operators, commands, transport, MIDI),
// written by our own archives.
#include "seeds/seeds.h"

#include "audio/events/aiffrexdata.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/mregionmarker.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/images/audioimage.h"
#include "audio/pool/ppool.h"
#include "gui/tree/gtree.h"
#include "audio/process/pafxprocess.h"
#include "audio/process/paudioprocess.h"
#include "audio/process/preverse.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiomemorystream.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "midi/model/mscaleevent.h"
#include "midi/model/msmfevent.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationsnapshot.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/curves/mbeziercurve.h"
#include "model/curves/mspline.h"
#include "model/events/mgroupevent.h"
#include "model/markers/mmarkerevent.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtransposetrackevent.h"
#include "model/tracks/lastappliedfileinfo.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/ptrackicondata.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{

// A file name for a class name: letters, digits and '_' only.
std::string seedName(const char* className)
{
    std::string name(className);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A clip over 64 frames of memory audio.
PAudioClip* clipOverMemory()
{
    auto* memory = new AudioMemoryStream;
    std::vector<int16> frames(64, 3);
    memory->write(64, frames.data());
    auto* cluster = new AudioCluster(memory);
    memory->releaseRef();
    auto* clip = new PAudioClip;
    clip->setCluster(cluster, false);
    cluster->releaseRef();
    return clip;
}

// A clip over memory audio with rhythm information, a warp scale and a
// transient flag, in both forms.
void clipSeeds(std::vector<Seeds::Seed>& seeds)
{
    PAudioClip* clip = clipOverMemory();
    auto* rhythm = new PRhythmInfo;
    rhythm->bars = 1;
    clip->setObject("RHYI", rhythm, 1);
    auto* scale = new PAudioWarpScale;
    scale->addTab(0.0, 0.0);
    scale->addTab(32.0, 40.0);
    clip->setObject("Warpscale", scale, 1);
    clip->setCheckMusicalMode(true);
    clip->setFloat("HPThreshold", 0.5);
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.addRoot("object", clip);
            archive.write("Doc");
        }
        seeds.push_back({"PAudioClip-settings-xml", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(clip, true);
        }
        seeds.push_back({"PAudioClip-settings-binary", Seeds::contentOf(stream)});
    }
    clip->releaseRef();
}

// A group as older files wrote it: an automation track directly in its track
// list, which reading turns into a device track.
Seeds::Bytes olderGroupSeed()
{
    auto* group = new MGroupEvent(u"Song");
    auto* node = new MListNode(u"Volume");
    auto* data = new MTrack;
    auto* automation = new MAutomationTrackEvent(node, data);
    node->releaseRef();
    data->releaseRef();
    MTrackList* tracks = static_cast<MTrackList*>(group->getChildNode());
    tracks->insertEvent(automation);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(group, true);
    }
    group->releaseRef();
    return Seeds::contentOf(stream);
}

// One record of a class in the binary object archive, of a class version the
// program no longer writes.
Seeds::Bytes olderRecord(const char* className, int16 version, const Seeds::Bytes& data)
{
    Seeds::Bytes bytes;
    const auto i32 = [&bytes](int64 value)
    {
        for (int32 shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8>(value >> shift));
    };
    i32(-1);
    const size_t length = std::strlen(className) + 1;
    i32(static_cast<int64>(length));
    bytes.insert(bytes.end(), className, className + length);
    bytes.push_back(static_cast<uint8>(version));
    bytes.push_back(static_cast<uint8>(version >> 8));
    i32(static_cast<int64>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// An automation track as class version 1 wrote it: the entries of all
// parameters before the switches (the record's version is set afterwards).
class OlderAutomationTrackWriter : public MAutomationTrack
{
    CM_DECLARE_CLASS_NO_RECORD(OlderAutomationTrackWriter, MAutomationTrack)

    OlderAutomationTrackWriter() = default;
    OlderAutomationTrackWriter(const OlderAutomationTrackWriter& other) = default;

    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        stream->writeInt32(2);
        for (int32 tag : {1025, 1026})
        {
            stream->writeInt32(tag);
            stream->writeFloat(0.5f);
            stream->writeInt16u(0);
        }
        return MAutomationTrack::writeBinary(archive);
    }
};

// An older group whose automation track is of class version 1 and whose
// points carry their tags, which reading turns into a device track with a
// converted automation node.
Seeds::Bytes olderVersionGroupSeed()
{
    auto* group = new MGroupEvent(u"Song");
    auto* points = new MListNode(u"Automation");
    for (int32 i = 0; i < 3; ++i)
    {
        auto* point = new MParamEvent(i * 480.0, 0.25f * static_cast<float>(i), i == 2);
        point->setInt(MParamEvent::kOldTagId, i % 2 ? 1026 : 1025);
        points->insertEvent(point);
    }
    auto* data = new OlderAutomationTrackWriter;
    auto* automation = new MAutomationTrackEvent(points, data);
    points->releaseRef();
    data->releaseRef();
    static_cast<MTrackList*>(group->getChildNode())->insertEvent(automation);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(group, true);
    }
    group->releaseRef();
    Seeds::Bytes bytes = Seeds::contentOf(stream);
    static const char name[] = "MAutomationTrack";
    const auto found = std::search(bytes.begin(), bytes.end(), name, name + sizeof name);
    if (found != bytes.end())
    {
        const size_t at = static_cast<size_t>(found - bytes.begin()) + sizeof name;
        bytes[at] = 1;
        bytes[at + 1] = 0;
    }
    return bytes;
}

// Automation points (an end point with an attribute; the oldest form with its
// tag first) and an automation track of the oldest forms, whose entries
// become lanes.
void automationSeeds(std::vector<Seeds::Seed>& seeds)
{
    {
        auto* point = new MParamEvent(2.5, 0.75f, true);
        point->setInt(fourCharId("MinR"), 1);
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(point, true);
        }
        point->releaseRef();
        seeds.push_back({"MParamEvent-end-point", Seeds::contentOf(stream)});
    }
    {
        Seeds::Bytes data;
        const int32 tag = 1025;
        const double position = 480.0;
        const float value = 0.5f;
        data.insert(data.end(), reinterpret_cast<const uint8*>(&tag),
                    reinterpret_cast<const uint8*>(&tag) + 4);
        data.insert(data.end(), reinterpret_cast<const uint8*>(&position),
                    reinterpret_cast<const uint8*>(&position) + 8);
        data.insert(data.end(), reinterpret_cast<const uint8*>(&value),
                    reinterpret_cast<const uint8*>(&value) + 4);
        seeds.push_back({"MParamEvent-version-0", olderRecord("MParamEvent", 0, data)});
    }
    for (int16 version : {0, 1})
    {
        // Two entries (tag, dropped float, and for version 1 a dropped word),
        // then the switches and the track data of the current form.
        auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
        track->setRead(true);
        FMemoryStream current;
        {
            FNewArchive archive(&current, true);
            track->writeBinary(archive);
        }
        track->releaseRef();
        Seeds::Bytes data;
        const auto i32 = [&data](int32 word)
        {
            data.insert(data.end(), reinterpret_cast<const uint8*>(&word),
                        reinterpret_cast<const uint8*>(&word) + 4);
        };
        i32(2);
        for (int32 tag : {1025, 1026})
        {
            i32(tag);
            i32(0x3f000000);
            if (version == 1)
            {
                data.push_back(7);
                data.push_back(0);
            }
        }
        const Seeds::Bytes rest = Seeds::contentOf(current);
        data.insert(data.end(), rest.begin(), rest.end());
        seeds.push_back({"MAutomationTrack-version-" + std::to_string(version),
                         olderRecord("MAutomationTrack", version, data)});
    }
}

// A tempo map with a jump, a ramp and rehearsal settings, in both forms, so
// that the readers of the tempo track start from populated data.
void tempoSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* track = new MTempoTrackEvent(120.f);
    MAccessor* accessor = track->getTempoNode()->createAccessor(MAccessor::kUnlocked);
    accessor->insert(new MTempoEvent(1920.0, 90.f, MTempoEvent::kJump));
    accessor->insert(new MTempoEvent(3840.0, 180.f, MTempoEvent::kRamp));
    accessor->releaseRef();
    track->setRehearsalTempo(100.f);
    track->setRehearsalMode(true);
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.addRoot("object", track);
            archive.write("Doc");
        }
        seeds.push_back({"MTempoTrackEvent-map-xml", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(track, true);
        }
        seeds.push_back({"MTempoTrackEvent-map-binary", Seeds::contentOf(stream)});
    }
    track->releaseRef();
}

// An object in both forms under a name.
void bothForms(std::vector<Seeds::Seed>& seeds, const std::string& name, CmObject* object)
{
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.addRoot("object", object);
            archive.write("Doc");
        }
        seeds.push_back({name + "-xml", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            archive.writeObject(object, true);
        }
        seeds.push_back({name + "-binary", Seeds::contentOf(stream)});
    }
}

// A clip with slices, hit points, markers, a grid, a loop and a history of
// both kinds of audio command, in both forms.
void clipHistorySeeds(std::vector<Seeds::Seed>& seeds)
{
    PAudioClip* clip = clipOverMemory();
    PRhythmInfo rhythm;
    rhythm.bars = 1;
    auto* rex = new AiffRexData;
    rex->setTempo(96.5);
    rex->setPPQBase(15360);
    rex->addSlice(0, 16, 0.0);
    rex->addSlice(16, 48, 960.0);
    clip->setRexData(rex);
    {
        MAudioClipAccessor writer(clip, MAccessor::kUnlocked, nullptr);
        writer.insert(new MHitPointEvent(8, 0.75f, 4));
        auto* marker = new MMarkerEvent;
        marker->setID(PAudioClip::kSnapMarker);
        marker->setStart(4.0);
        writer.insert(marker);
    }
    clip->setGridDefinition(new PGridDefinition(rhythm));
    clip->setInt("LoopLeft", 2);
    clip->setInt("LoopRight", 60);
    auto* replace = new PAudioReplaceCommand(clip, 4, 8, 2, nullptr);
    replace->setName(u"Cut");
    clip->addToHistory(replace);
    replace->releaseRef();
    auto* gain = new PGainProcess(0.5);
    gain->setTarget(clip, 10, 20);
    auto* process = new PAudioProcessCommand(gain);
    gain->releaseRef();
    clip->addToHistory(process);
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.addRoot("object", process);
            archive.write("Doc");
        }
        seeds.push_back({"PAudioProcessCommand-gain-xml", Seeds::contentOf(stream)});
    }
    process->releaseRef();
    bothForms(seeds, "PAudioClip-history", clip);
    clip->releaseRef();
}

// The offline processes with their settings: a plug-in process with an
// identifier, mix, tail, crossfades and a program; a reverse over a range.
void offlineProcessSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* fx = new PAFxProcess;
    fx->setName(u"46585445535450524F43455353303031");
    fx->setTarget(nullptr, 100, 5000);
    fx->setMix(0.7, 0.3);
    fx->setTailEnabled(true);
    fx->setTailLength(2000);
    fx->setPreFade(true, 10);
    fx->setPostFade(true, 20);
    const float program[] = {0.5f, 0.25f};
    fx->getProgram().writeRaw(program, sizeof program);
    bothForms(seeds, "PAFxProcess-program", fx);
    fx->releaseRef();
    auto* reverse = new PReverse;
    reverse->setTarget(nullptr, 1808, 8192);
    bothForms(seeds, "PReverse-range", reverse);
    reverse->releaseRef();
}

// A snapshot set with a protected snapshot and one with data, in both forms.
void snapshotSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* set = new MAutomationSnapshotSet;
    auto* data = new FAttributes;
    auto* entry = new FAttributes;
    entry->setWideString("devPath", u"Channel/Inserts");
    entry->setInt("tag", 1025);
    entry->setFloat("value", 0.75);
    data->queueObject("data", entry);
    set->addPunchSnapshot(data, -1);
    set->addPunchSnapshot(nullptr, -1);
    set->at(1)->setFlags(MAutomationSnapshot::kProtected);
    bothForms(seeds, "MAutomationSnapshotSet-two", set);
    set->releaseRef();
}

// A track's picture settings and the factory placement store with two
// sections, in both forms.
void trackIconSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* data = new PTrackIconData;
    data->imageName = FString("Bass_#01.png");
    data->magnify = 40;
    data->centreX = 120;
    data->centreY = 80;
    data->rotation = 3;
    bothForms(seeds, "PTrackIconData-set", data);
    data->releaseRef();
    auto* store = new PTrackIconXMLRectStore;
    store->setSection(FString("AFC001_Bass.png"), UPoint(200, 150), 30);
    store->setSection(FString("AFC002_Lead.png"), UPoint(10, 20), 0);
    bothForms(seeds, "PTrackIconXMLRectStore-two", store);
    bothForms(seeds, "PTrackIconFactoryXMLSection-placed", store->at(0));
    store->releaseRef();
}

// The record of the track preset last applied to a track: its file and name.
void lastAppliedSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* info =
        new LastAppliedFileInfo(new FNPath(u"/presets/Audio/Bass.trackpreset", FPath::kFile), u"Bass");
    bothForms(seeds, "LastAppliedFileInfo-bass", info);
    info->releaseRef();
}

// Curves with points and a frame, and a transpose track with events and
// bounding, so that their readers start from populated data.
void curveAndTransposeSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* spline = new MConstrainedSpline;
    spline->setRange(0.0, 3.0, 0.0, 2.0);
    for (double x : {0.0, 1.0, 2.0, 3.0})
        spline->addPoint(MPoint(x, x * x / 4.5));
    spline->recalculate();
    bothForms(seeds, "MConstrainedSpline-points", spline);
    spline->releaseRef();

    auto* bezier = new MBezierCurve(UPoint(0, 0), UPoint(10, 40), UPoint(60, 40), UPoint(70, 0));
    bezier->setControlsLocked(true, true);
    bothForms(seeds, "MBezierCurve-locked", bezier);
    bezier->releaseRef();

    auto* track = new MTransposeTrackEvent(nullptr, u"Transpose Track");
    track->setUseBounding(true, true);
    MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kUnlocked);
    for (int16 value : {5, -2})
    {
        auto* event = new MTransposeEvent(value);
        event->setStart(value > 0 ? 0.0 : 1920.0);
        if (!accessor->insert(event)) event->releaseRef();
    }
    accessor->releaseRef();
    bothForms(seeds, "MTransposeTrackEvent-events", track);
    track->releaseRef();
}

// Audio events with fades, keyed extras, a description and a crossfade
// partner, and a region with every field set, so that their readers start
// from populated records.
void audioEventSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* event = new MAudioEvent;
    event->setStart(1.0);
    event->setLength(4.0);
    event->setOffset(0.5);
    event->setSnapPoint(1.5);
    event->setDescription(u"Take");
    event->setFadeInLength(0.5);
    event->setFadeOutLength(1.0);
    event->setFadeOutSplice(0.25);
    event->setStretchFactor(1.5);
    auto* partner = new MAudioEvent;
    partner->setStart(4.5);
    partner->setLength(2.0);
    partner->setFadeInLength(0.5);
    event->setCrossfadePartner(partner);
    bothForms(seeds, "MAudioEvent-dressed", event);
    event->releaseRef();
    partner->releaseRef();

    auto* region = new MRegionMarker(u"Lap 1");
    region->setStart(2.0);
    region->setLength(1.0);
    region->setOrigin(0.5);
    region->setSnap(2.5);
    bothForms(seeds, "MRegionMarker-fields", region);
    region->releaseRef();
}

// MIDI events with their fields set: a note moved by a quantize, a system
// exclusive dump, a chord and a scale, and a meta event with data, so that the
// readers of their stored forms start from populated records.
void midiEventSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* note = new MMidiNote(60, 100);
    note->setStart(480.0);
    note->setLength(240.0);
    note->setStartKeepingOrigin(470.0);
    note->setChannel(3);
    note->setData3(20);
    note->setInt(fourCharId("Test"), 7);
    bothForms(seeds, "MMidiNote-fields", note);
    note->releaseRef();

    const uint8 dump[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    auto* sysex = new MMidiSysex(dump, 0, int32(sizeof dump));
    sysex->setStart(10.0);
    bothForms(seeds, "MMidiSysex-bytes", sysex);
    sysex->releaseRef();

    auto* bend = new MMidiPitchBend;
    bend->setValue(12000);
    bend->setChannel(15);
    bothForms(seeds, "MMidiPitchBend-value", bend);
    bend->releaseRef();

    auto* chord = new MChordEvent;
    chord->setChordData(9);
    chord->setLength(960.0);
    bothForms(seeds, "MChordEvent-data", chord);
    chord->releaseRef();

    auto* scale = new MScaleEvent(2, 21);
    scale->setStart(1920.0);
    bothForms(seeds, "MScaleEvent-dorian", scale);
    scale->releaseRef();

    const uint8 text[] = {'V', 'e', 'r', 's', 'e'};
    auto* meta = new MSmfEvent(6, text, int32(sizeof text), 0);
    meta->setStart(3840.0);
    bothForms(seeds, "MSmfEvent-marker", meta);
    meta->releaseRef();
}

// A MIDI part event over a content of notes, controllers, pitch bend and a
// scale event, with its playback values set, so that the readers of parts
// and part events start from populated data.
void midiPartSeeds(std::vector<Seeds::Seed>& seeds)
{
    auto* part = new MMidiPartEvent(u"Riff", TTimeDomain());
    part->setLength(1920.0);
    part->setOffset(120.0);
    part->setTransposeValue(-12);
    part->setVelocityValue(10);
    part->setRootKey(4);
    MAccessor* accessor = part->getChildNode()->createAccessor(MAccessor::kUnlocked);
    auto* note = new MMidiNote(60, 100);
    note->setLength(240.0);
    MEvent* events[] = {note, new MMidiController(7, 100), new MMidiPitchBend(0, 80), new MScaleEvent(2, 21)};
    double start = 0.0;
    for (MEvent* event : events)
    {
        event->setStart(start += 120.0);
        if (!accessor->insert(event)) event->releaseRef();
    }
    accessor->releaseRef();
    bothForms(seeds, "MMidiPartEvent-content", part);
    bothForms(seeds, "MMidiPart-content", part->getChildNode());
    part->releaseRef();
}

} // namespace

QUIVRA_SEEDS(modelobjects)
{
    // Every class a document can name, as the registry knows them: its default
    // object in both forms. Aliases make the class they stand for, which has
    // its own seeds.
    std::vector<Seeds::Seed> seeds;
    FClassRegistry* registry = FClassRegistry::instance();
    for (int32 i = 0; i < registry->count(); ++i)
    {
        FClass* record = registry->at(i);
        CmObject* object = record->createInstance();
        if (!object) continue;
        if (!record->nameEquals(object->className()))
        {
            object->releaseRef();
            continue;
        }
        const std::string name = seedName(record->getName());
        {
            FMemoryStream stream;
            {
                FXmlArchive archive(&stream, true);
                archive.addRoot("object", object);
                archive.write("Doc");
            }
            seeds.push_back({name + "-xml", Seeds::contentOf(stream)});
        }
        {
            FMemoryStream stream;
            {
                FNewArchive archive(&stream, true);
                archive.writeObject(object, true);
            }
            seeds.push_back({name + "-binary", Seeds::contentOf(stream)});
        }
        object->releaseRef();
    }
    seeds.push_back({"MGroupEvent-older-automation", olderGroupSeed()});
    seeds.push_back({"MGroupEvent-older-automation-version-1", olderVersionGroupSeed()});
    clipSeeds(seeds);
    clipHistorySeeds(seeds);
    offlineProcessSeeds(seeds);
    tempoSeeds(seeds);
    curveAndTransposeSeeds(seeds);
    audioEventSeeds(seeds);
    midiEventSeeds(seeds);
    midiPartSeeds(seeds);
    automationSeeds(seeds);
    snapshotSeeds(seeds);
    trackIconSeeds(seeds);
    lastAppliedSeeds(seeds);
    return seeds;
}

// An image file and an image record of the stream the image harness reads
// for, with a rising and falling signal.
QUIVRA_SEEDS(audioimage)
{
    std::vector<Seeds::Seed> seeds;
    auto* stream = new AudioMemoryStream;
    stream->setChannels(2);
    stream->setFrameCount(20000);
    std::vector<int16> frames(2 * 20000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16>((int64(i) * 97) % 20000 - 10000);
    stream->setPosition(0);
    stream->write(20000, frames.data());
    static Fuzzing::ScratchFolder folder;
    const std::string file = folder.path + "/seed.peak";
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    {
        AudioImage image(stream, path, false);
        if (image.build(false, 0, 0, nullptr))
        {
            if (image.save(true))
            {
                std::ifstream in(file, std::ios::binary);
                seeds.push_back({"file", Seeds::Bytes((std::istreambuf_iterator<char>(in)),
                                                      std::istreambuf_iterator<char>())});
            }
            FMemoryStream record;
            {
                FNewArchive archive(&record, true);
                image.writeData(archive);
            }
            seeds.push_back({"record", Seeds::contentOf(record)});
        }
    }
    path->releaseRef();
    stream->releaseRef();
    return seeds;
}

// Image caches the pool writes for three media: one with the waveform
// records of the harness's stream for the first and the third, one with a
// record for each.
class SeedCacheMedium : public PMediaDescriptor
{
public:
    explicit SeedCacheMedium(AudioImage* image) : image(image) {}
    bool updateImage(FArchive& archive) override { return image && image->writeData(archive); }
    AudioImage* image;
};

QUIVRA_SEEDS(poolimagecache)
{
    std::vector<Seeds::Seed> seeds;
    auto* stream = new AudioMemoryStream;
    stream->setChannels(2);
    stream->setFrameCount(20000);
    std::vector<int16> frames(2 * 20000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16>((int64(i) * 89) % 20000 - 10000);
    stream->setPosition(0);
    stream->write(20000, frames.data());
    static Fuzzing::ScratchFolder folder;
    if (!FNFileSystem::instance()) new FNFileSystem; // for the life of the process
    {
        AudioImage image(stream, nullptr, false);
        if (image.build(false, 0, 0, nullptr))
            for (const auto& [name, mask] : {std::pair<const char*, int>{"first-and-third", 0x5}, {"all", 0x7}})
            {
                auto* pool = new PPool;
                for (int i = 0; i < 3; ++i)
                {
                    auto* medium = new SeedCacheMedium((mask >> i) & 1 ? &image : nullptr);
                    pool->insertMedium(medium);
                    medium->releaseRef();
                }
                const std::string project = folder.path + "/seed.veltraxon-project";
                pool->writeImageCache(FNPath::fromNative(project, FPath::kFile), PPool::getCacheFileType());
                pool->releaseRef();
                std::ifstream in(folder.path + "/seed.pch", std::ios::binary);
                seeds.push_back({name, Seeds::Bytes((std::istreambuf_iterator<char>(in)),
                                                    std::istreambuf_iterator<char>())});
            }
    }
    stream->releaseRef();
    return seeds;
}

// Pool files the pool writes: one clip at the top of the audio folder, and
// clips in a folder two levels below it and in a folder of the user's.
QUIVRA_SEEDS(poolfile)
{
    std::vector<Seeds::Seed> seeds;
    static Fuzzing::ScratchFolder folder;
    if (!FNFileSystem::instance()) new FNFileSystem; // for the life of the process
    for (const char* name : {"one-clip", "folders"})
    {
        auto* working = new FNPath(FNPath::fromNative(folder.path, FPath::kFolder));
        auto* pool = new PPool(working);
        working->releaseRef();
        const bool folders = std::string(name) == "folders";
        GTreeEntry* inner = nullptr;
        GTreeEntry* own = nullptr;
        if (folders)
        {
            GTree* tree = pool->getMediaTree();
            GTreeEntry* drums = tree->addEntry(pool->getAudioFolderEntry(), u"Drums", 0);
            drums->setFlags(PPool::kEntryFolder, true);
            inner = tree->addEntry(drums, u"Kicks", 0);
            inner->setFlags(PPool::kEntryFolder, true);
            own = tree->addEntry(tree->getRootEntry(), u"Extra", 2);
            own->setFlags(PPool::kEntryFolder, true);
        }
        std::vector<std::pair<const char*, GTreeEntry*>> clips = {{"/take.wav", nullptr}};
        if (folders)
        {
            clips.emplace_back("/kick.wav", inner);
            clips.emplace_back("/extra.wav", own);
        }
        for (const auto& [file, entry] : clips)
        {
            auto* path = new FNPath(FNPath::fromNative(folder.path + file, FPath::kFile));
            auto* clip = new PAudioClip(path);
            path->releaseRef();
            pool->insertMedium(clip, entry);
            clip->releaseRef();
        }
        const std::string target = folder.path + "/seed.kpl";
        if (pool->writePoolFile(FNPath::fromNative(target, FPath::kFile)))
        {
            std::ifstream in(target, std::ios::binary);
            seeds.push_back(
                {name, Seeds::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
        }
        pool->releaseRef();
    }
    return seeds;
}
