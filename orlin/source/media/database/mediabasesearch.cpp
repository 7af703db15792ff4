#include "media/database/mediabasesearch.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/lists/mediareceiver.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{

// Collects what a search delivers, on the searching thread.
class CollectingReceiver : public IMediaReceiver, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::CollectingReceiver, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    explicit CollectingReceiver(std::vector<IMediaSearch::Found>& found) : found(found) {}
    CollectingReceiver(const CollectingReceiver&) = delete;
    CollectingReceiver& operator=(const CollectingReceiver&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IMediaReceiver::iid))
        {
            addRef();
            *obj = static_cast<IMediaReceiver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void receive(CmContainer* collection) override
    {
        for (int32 i = 0; collection && i < collection->count(); ++i)
        {
            auto* medium = dynamic_cast<DatabaseMedium*>(collection->at(i));
            auto* path = medium ? dynamic_cast<FNPath*>(medium->getPath()) : nullptr;
            IMediaSearch::Found entry;
            if (!path || !path->toNative(entry.path)) continue;
            Variant name;
            if (IAttributes* attributes = medium->getInfo();
                attributes && attributes->getAttribute("FileName", name) == 0)
            {
                Veltraxon::String text;
                if (text.fromVariant(name)) entry.name = utf16Of(text);
            }
            found.push_back(std::move(entry));
        }
        if (collection) collection->releaseRef();
    }
    void finish() override { finished = true; }
    void reset() override { finished = false; }
    void beginWork() override {}
    void endWork() override {}
    bool isFinished() override { return finished; }
    bool isDone() override { return finished; }
    bool isBusy() override { return false; }
    int32 getBatchSize() override { return 1000; }
    int64 getStartTime() override { return 0; }
    uint32 getClientId() override { return 0; }

private:
    std::vector<IMediaSearch::Found>& found;
    bool finished = false;
};

Veltraxon::FUnknown* processSearchFace()
{
    return &MediaBaseSearch::processSearch();
}

// Once the process's database is open, the layers below search it.
FInitializer mediaBaseSearchInitializer(&MediaBaseSearch::registerProcessSearch, "MediaBaseSearch", "MediaBase");

} // namespace

tresult MediaBaseSearch::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    if (Veltraxon::iidEqual(iid, IMediaSearch::iid) || Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<IMediaSearch*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

MediaBase* MediaBaseSearch::database() const
{
    return base ? base : MediaBase::instance();
}

bool MediaBaseSearch::lookupPath(const std::string& nativePath, IAttributes& attributes)
{
    MediaBase* asked = database();
    if (!asked || nativePath.empty()) return false;
    FNPath path = FNPath::fromNative(nativePath, FPath::kFile);
    // The database answers true when there is no row.
    return !asked->lookup(path, attributes);
}

bool MediaBaseSearch::search(const std::string& folder, Filter* filter, std::vector<Found>& found)
{
    MediaBase* asked = database();
    if (!asked) return false;
    auto* request = new ScanFileSysArgs;
    request->everywhere = folder.empty();
    if (!folder.empty()) request->addLocation(new FNPath(FNPath::fromNative(folder, FPath::kFolder)));
    request->recursive = true;
    if (filter) filter->retain();
    request->setFilter(filter);
    auto* receiver = new CollectingReceiver(found);
    request->setReceiver(receiver);
    receiver->release();
    asked->search(*request);
    request->releaseRef();
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    return true;
}

void MediaBaseSearch::updateFile(const std::string& nativePath)
{
    MediaBase* asked = database();
    if (!asked || nativePath.empty()) return;
    FNPath path = FNPath::fromNative(nativePath, FPath::kFile);
    std::error_code error;
    if (!std::filesystem::exists(nativePath, error))
        asked->remove(&path, true);
    // The scan reads the file as a scan of its folder would; the database's
    // row of a file it never stored stays none.
    else if (FileSystemCache* cache = scanner ? scanner : FileSystemCache::getInstance())
        cache->rescanPath(path);
}

MediaBaseSearch& MediaBaseSearch::processSearch()
{
    static MediaBaseSearch search;
    return search;
}

void MediaBaseSearch::registerProcessSearch()
{
    FHostClasses::registerClass(IMediaSearch::iid, &processSearchFace);
}

} // namespace WzMedia
