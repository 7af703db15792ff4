#pragma once
// How the remote item views talk to the context remote. Results are codes
// (0 done, 1 not done) unless they are booleans.

#include "base/object/funknown.h"
#include "base/strings/vstring.h"

class CmArray;
class PRemoteControlDescription;
class PRemoteItem;

class IContextRemote : public Veltraxon::FUnknown
{
public:
    virtual int32 remoteSetupActivated(bool on) = 0;
    virtual int32 remoteItemSelected(PRemoteItem* item) = 0;
    virtual int32 remoteItemDeselected() = 0;
    virtual int32 remoteItemsUpdated() = 0;
    // New objects (sorted by name) for every control of the table.
    virtual int32 collectRemoteObjects(CmArray& list) = 0;
    virtual int32 getItemUserPath(PRemoteItem* item, Veltraxon::String& text) = 0;
    virtual bool isAssignedInUserPath(PRemoteControlDescription* object, const char8* userPath) = 0;
    virtual bool isAssignedToItem(PRemoteItem* item, PRemoteControlDescription* object) = 0;
    virtual int32 assignRemoteObject(PRemoteItem* item, PRemoteControlDescription* object) = 0;
    virtual int32 resetAssignment(PRemoteItem* item) = 0;
    // 1 when another control has the name.
    virtual int32 renameRemoteObject(PRemoteControlDescription* object, const char8* name) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IContextRemote() = default;
};
