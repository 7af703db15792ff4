// Seeds of the project-object harness: default objects of the model, audio
// and transport classes a project file holds, written by our own archives.
#include "seeds/seeds.h"

#include "audio/images/audioimage.h"
#include "audio/streams/audiomemorystream.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "model/automation/mautomationnode.h"
#include "model/events/mgroupevent.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtracklist.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"

#include <fstream>
#include <iterator>

namespace {

constexpr const char* kProjectClasses[] = {
    "MPartEvent",       "MPartNode",        "MListNode",        "MArrayNode",           "MTrackList",
    "MVirtualGroup",    "MVirtualGroupEvent", "MRoot",          "PPool",                "MAutoFadeSetting",
    "MTempoTrackEvent", "MSignatureTrackEvent", "MTrackEvent",  "MTrack",               "MAutomationNode",
    "MAutomationTrackEvent", "AudioCluster", "AClusterSegment", "AudioMemoryStream",
    "MFolderTrack",     "MFolderDataTrack", "MFolderDataEvent", "MDeviceTrackEvent", "MMarkerEvent",
    "MRangeMarkerEvent",
};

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

} // namespace

QUIVRA_SEEDS(modelobjects)
{
    std::vector<Seeds::Seed> seeds;
    for (const char* name : kProjectClasses)
    {
        CmObject* object = FClassRegistry::instance()->createInstance(name);
        if (!object) continue;
        {
            FMemoryStream stream;
            {
                FXmlArchive archive(&stream, true);
                archive.addRoot("object", object);
                archive.write("Doc");
            }
            seeds.push_back({std::string(name) + "-xml", Seeds::contentOf(stream)});
        }
        {
            FMemoryStream stream;
            {
                FNewArchive archive(&stream, true);
                archive.writeObject(object, true);
            }
            seeds.push_back({std::string(name) + "-binary", Seeds::contentOf(stream)});
        }
        object->releaseRef();
    }
    seeds.push_back({"MGroupEvent-older-automation", olderGroupSeed()});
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
                seeds.push_back({"file", Seeds::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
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
