#pragma once
// What the statistics tests share: media with attribute values, result lists
// filled through their queue and update as the receiver fills them, and an
// observer that counts what it hears.

#include "media/lists/medialist.h"
#include "media/statistics/iattributestatistics.h"

#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/values/cmvariant.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace StatisticsTesting
{

using Values = std::vector<std::pair<const char*, Variant>>;

// The caller's reference.
inline WzMedia::PMedium* medium(const std::string& path, const Values& values)
{
    auto* attributes = new WzMedia::PAttributes;
    auto* file = new FNPath(FNPath::fromNative(path, FPath::kFile));
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
    for (const auto& [id, value] : values)
        attributes->setAttribute(id, value, 0);
    auto* made = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    return made;
}

// Queues the media as one batch and takes it in, as the browser's idle
// handling does; the list's observers hear of it.
inline bool showInList(WzMedia::MediaList& list, const std::vector<WzMedia::PMedium*>& media)
{
    auto* batch = new CmLinkedList;
    batch->ownership = 1;
    for (WzMedia::PMedium* each : media)
        batch->append(each);
    const bool taken = list.enqueueBatch(batch, false);
    batch->releaseRef();
    bool more = false;
    return taken && list.update(more);
}

// Media at "/s/<n>.wav" with one value each of the attribute.
inline std::vector<WzMedia::PMedium*> mediaWith(const char* id, const std::vector<Variant>& values,
                                                int32& serial)
{
    std::vector<WzMedia::PMedium*> made;
    for (const Variant& value : values)
        made.push_back(medium("/s/" + std::to_string(serial++) + ".wav", {{id, value}}));
    return made;
}

class CountingStatisticsObserver : public WzMedia::IAttributeStatisticsObserver, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IAttributeStatisticsObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IAttributeStatisticsObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void statisticsChanged() override { ++told; }

    std::atomic<int32> told{0};
};

} // namespace StatisticsTesting
