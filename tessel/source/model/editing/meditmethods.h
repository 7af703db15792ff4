#pragma once
// MEditMethods: how a container (a track, a part, the root) lets its events be
// edited. A context asks its owner event for its edit methods; they say which
// objects the container accepts and in which time domain its events live, and
// prepare the commands of an edit instead of changing the tree themselves.
//
// This is the strategy base with the default answers; each container kind
// keeps one instance of its own class that overrides what it does differently.
// Instances live for the whole run and are never deleted by their users.

#include "base/object/ftypes.h"

class CmContainer;
class CmObject;
class MContext;
class MEvent;
class MRoot;
class TTimeDomain;

class MEditMethods
{
public:
    MEditMethods() = default;
    MEditMethods(const MEditMethods&) = delete;
    MEditMethods& operator=(const MEditMethods&) = delete;
    virtual ~MEditMethods() = default;

    // Whether the container takes the object; the default takes nothing.
    virtual bool canAccept(CmObject* object, MContext* context);
    // The domain of the event's own times: its child node's, else the context's.
    virtual const TTimeDomain& getEventDomain(MContext* context, MEvent* event);
    // The event moved to the global time, for the caller to insert; null for an
    // object that is no event.
    virtual MEvent* placeObject(MContext* context, CmObject* object, double time);
    // Appends a copy of every event of the source to the destination, which
    // then holds one reference of each for the caller. Mode 1 copies share
    // the events' child nodes, mode 2 shares only nodes used more than once
    // in the project, other modes copy everything. When one event cannot be
    // copied the destination is emptied (its copies released) and the
    // answer is false.
    virtual bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination,
                                  int32 mode);
    // A new event for the container; the default makes none.
    virtual MEvent* createEvent(MContext* context, bool flag);
    // The event's length in the context's domain.
    virtual double getLengthInContext(MContext* context, MEvent* event);

    // The instance of every event that does not name another.
    static MEditMethods& getDefault();
};
