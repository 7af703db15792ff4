// Any bytes as a track preset file: the file is recognised, its media
// attributes loaded, its tracks made and let go, and it is checked against
// and applied to a fixture audio track.
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "model/root/mroot.h"
#include "support/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// One private folder per process, removed at exit.
const std::string& presetPath()
{
    static const std::string path = []
    {
        char folder[] = "/tmp/quivra-trackpreset-XXXXXX";
        const char* made = ::mkdtemp(folder);
        static std::string kept = made ? made : "/tmp";
        std::atexit(
            []
            {
                std::remove((kept + "/fuzz.trackpreset").c_str());
                ::rmdir(kept.c_str());
            });
        return kept + "/fuzz.trackpreset";
    }();
    return path;
}

MAudioTrackEvent* fixtureTrack()
{
    static MRoot* root = new MRoot(nullptr);
    static auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Fixture");
    return track;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    MAudioTrackEvent::registerAudioTrackClass();
    std::FILE* file = std::fopen(presetPath().c_str(), "wb");
    if (!file) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) return 0;
    auto* path = new FNPath(FNPath::fromNative(presetPath(), FPath::kFile));
    PTrackTemplateFile::isTrackPresetFile(path);

    auto* preset = new PTrackTemplateFile(PTrackTemplateFile::kExisting, static_cast<FPath*>(path->clone()));
    preset->loadAttributes();
    CmLinkedList tracks;
    tracks.ownership = 1;
    preset->createTracks(tracks);
    if (FAttributes* first = preset->readFirstTrackData()) first->releaseRef();
    CmArray targets(0, 10);
    targets.ownership = 0;
    targets.add(fixtureTrack());
    if (preset->applyToTracks(targets, true)) preset->applyToTracks(targets, false);
    targets.removeAll();
    preset->releaseRef();
    path->releaseRef();
    return 0;
}
