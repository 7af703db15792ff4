/*
 * Supplies a list of media that answers both the media list and the result list interface, and
 * registers its maker, newList, with the host class registry under the result list's interface id.
 * The list holds a reference on each medium from addMedium until clear, which the destructor also
 * runs. adoptResults replaces the contents with those of another list of the same class and then
 * leaves a deferred notice for dependents.
 */
#pragma once
// The media layer's result list is above the audio and editor layers: tests
// there stand in a list of their own, made through the same host class
// registration (the first registration of a program stays).

#include "audio/media/imedialist.h"
#include "audio/media/pmedium.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmobject.h"

#include <string>
#include <vector>

namespace MediaResultListTesting
{

using Veltraxon::FUnknown;
using Veltraxon::TUID;
using Veltraxon::iidEqual;
using Veltraxon::kResultOk;

// An empty string stands for a medium whose file path is missing, is not an FNPath or does not
// convert.
inline std::string pathOf(WzMedia::IMedium* medium)
{
    std::string native;
    auto* path = dynamic_cast<FNPath*>(WzMedia::getMediumFilePath(medium));
    return path && path->toNative(native) ? native : std::string();
}

class ResultList : public CmObject, public WzMedia::IMediaList, public WzMedia::IMediaResultList
{
    CM_DECLARE_CLASS_IDENTITY(MediaResultListTesting::ResultList, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    ~ResultList() override { clear(); }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, WzMedia::IMediaList::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaList*>(this);
            return kResultOk;
        }
        if (iidEqual(iid, WzMedia::IMediaResultList::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaResultList*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Whichever base the call comes through, it ends in CmObject's one count.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    WzMedia::IMedium* getMedium(int32 index) override
    {
        return index >= 0 && index < count() ? media[static_cast<size_t>(index)] : nullptr;
    }
    int32 indexOf(WzMedia::IMedium* medium) override
    {
        // Compares paths, not pointers, so another object for the same file is found; a null
        // medium skips the loop and gives -1.
        for (int32 i = 0; medium && i < count(); ++i)
            if (pathOf(media[static_cast<size_t>(i)]) == pathOf(medium)) return i;
        return -1;
    }
    int32 count() override { return static_cast<int32>(media.size()); }
    int32 addMedium(WzMedia::IMedium* medium) override
    {
        if (!medium) return -1;
        medium->addRef();
        media.push_back(medium);
        return count() - 1;
    }
    bool adoptResults(FUnknown* other) override
    {
        auto* source = dynamic_cast<ResultList*>(CmObject::castFromUnknown(other, "MediaResultListTesting::ResultList"));
        // Adopting from itself must stop here: clear would empty the source before the copy loop
        // reads it.
        if (!source || source == this) return false;
        clear();
        for (WzMedia::IMedium* medium : source->media)
            addMedium(medium);
        deferChanged(kResultsAdopted);
        return true;
    }

private:
    void clear()
    {
        for (WzMedia::IMedium* medium : media)
            medium->release();
        media.clear();
    }
    std::vector<WzMedia::IMedium*> media;
};

inline Veltraxon::FUnknown* newList()
{
    return static_cast<WzMedia::IMediaResultList*>(new ResultList);
}

inline void registerList()
{
    static bool registered = false;
    if (!registered) FHostClasses::registerClass(WzMedia::IMediaResultList::iid, &newList);
    registered = true;
}

} // namespace MediaResultListTesting
