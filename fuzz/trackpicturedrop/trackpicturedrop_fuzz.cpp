// A picture dropped on a track's header: the bytes as the dropped file (the
// first byte picks its name: a PNG, a JPEG, a BMP or no type), read by the
// track's picture controller into the user's picture library with its
// thumbnail, then shown and tinted. Nothing is written outside the library
// and thumbnail folders, and what the library keeps is plain files.
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

Fuzzing::ScratchFolder& trackPictureScratch()
{
    static Fuzzing::ScratchFolder scratch;
    return scratch;
}

MTrackIconController::ContentFolders trackPictureFolders()
{
    const std::string user = trackPictureScratch().path + "/content";
    return {{user}, user};
}

int32 trackPictureAlert(const FAlertRequest&)
{
    return 1;
}

void trackPictureCheck(bool holds)
{
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    const std::string& top = trackPictureScratch().path;
    if (top.empty() || size < 1) return 0;
    static const bool installed = [&top]
    {
        MTrackIconController::setThumbnailFolder(top + "/cache");
        MTrackIconController::setContentFolderSource(&trackPictureFolders);
        UAlert::setPresenter(&trackPictureAlert);
        return true;
    }();
    (void)installed;
    std::error_code ignored;
    for (const char* folder : {"/content", "/cache", "/desktop"})
        fs::remove_all(top + folder, ignored);
    fs::create_directories(top + "/desktop", ignored);
    const char* const names[] = {"Kick.png", "Kick.jpg", "Kick.bmp", "Kick"};
    const std::string dropped = top + "/desktop/" + names[data[0] % 4];
    {
        std::ofstream out(dropped, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        if (!out) return 0;
    }

    GDocument document;
    auto* root = new MRoot(&document);
    auto* content = new MListNode(u"Audio 1");
    auto* trackData = new MTrack;
    auto* track = new MTrackEvent(content, trackData);
    trackData->releaseRef();
    content->releaseRef();
    MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
    accessor->insert(track);
    accessor->release();
    if (MTrackIconController* icon = track->ensureIconController())
    {
        auto* drop = static_cast<UStringValue*>(icon->findValueByTag(MTrackIconController::kDropPathTag));
        drop->setString(utf16Of(Veltraxon::ConstString(dropped.c_str())).c_str());
        // Dropped again: found in the library, not copied under a new name.
        drop->setString(u"");
        drop->setString(utf16Of(Veltraxon::ConstString(dropped.c_str())).c_str());
        icon->renderTrackPicture();
    }
    root->clearUpdateQueue();
    root->releaseRef();

    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top, ignored))
    {
        const std::string path = entry.path().string();
        const bool inside = path.rfind(top + "/content", 0) == 0 || path.rfind(top + "/cache", 0) == 0 ||
                            path.rfind(top + "/desktop", 0) == 0;
        trackPictureCheck(inside && !entry.is_symlink());
    }
    return 0;
}
