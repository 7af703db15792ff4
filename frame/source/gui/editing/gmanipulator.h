#pragma once
// A mouse manipulation in progress in a viewer (a drag, a rubber band, a
// resize): made by the viewer's tool on a mouse-down and held by the viewer
// until the mouse is released. Reference counted.
//
// The generic tools make the manipulators below. The editing layer gives them
// their mouse tracking; here they carry what the tool handed them, so that
// the viewer (and a test) can see which manipulation a click started.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"

#include <vector>

class GSelection;
class GViewer;

// Sees a manipulation; the manipulator owns its hooks.
class GManipHook : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GManipHook, CmObject)

    GManipHook() = default;
    GManipHook(const GManipHook& other) = default;
};

// Shows the cross-hair cursor while the manipulation runs.
class GCrossHairCursorManipHook : public GManipHook
{
    CM_DECLARE_CLASS_NO_RECORD(GCrossHairCursorManipHook, GManipHook)

    GCrossHairCursorManipHook() = default;
    GCrossHairCursorManipHook(const GCrossHairCursorManipHook& other) = default;
};

class GManipulator : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GManipulator, CmObject)

    GManipulator() = default;
    GManipulator(GViewer* viewer, const Veltraxon::Point& where) : viewer(viewer), start(where) {}
    // The copy holds hooks of its own.
    GManipulator(const GManipulator& other);
    GManipulator& operator=(const GManipulator&) = delete;
    ~GManipulator() override;

    // Applies the result of the manipulation; false: nothing was applied.
    virtual bool apply() { return false; }
    // Whether the click that made it is used up.
    virtual bool consumesClick() const { return true; }

    // Takes over the caller's reference.
    void addHook(GManipHook* hook);
    const std::vector<GManipHook*>& getHooks() const { return hooks; }
    GViewer* getManipulatedViewer() const { return viewer; }
    const Veltraxon::Point& getStart() const { return start; }

private:
    GViewer* viewer = nullptr; // not held
    Veltraxon::Point start;
    std::vector<GManipHook*> hooks;
};

// A click that does nothing further; it consumes the click or lets it pass.
class GNullManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(GNullManipulator, GManipulator)

    explicit GNullManipulator(bool consumes) : consumes(consumes) {}
    GNullManipulator(const GNullManipulator& other) = default;
    bool consumesClick() const override { return consumes; }

private:
    bool consumes;
};

// The rubber band over the viewer's selection.
class GSelectManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(GSelectManipulator, GManipulator)

    GSelectManipulator(GViewer* viewer, const Veltraxon::Point& where, GSelection* selection)
        : GManipulator(viewer, where), selection(selection)
    {
    }
    GSelectManipulator(const GSelectManipulator& other) = default;
    GSelection* getSelection() const { return selection; }

private:
    GSelection* selection; // not held
};

// Resizes one object at the edges of the mask.
class GSizeManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(GSizeManipulator, GManipulator)

    GSizeManipulator(GViewer* viewer, const Veltraxon::Point& where, uint32 edgeMask, const URect& objectRect,
                     const URect& viewerRect, CmObject* object)
        : GManipulator(viewer, where), edgeMask(edgeMask), objectRect(objectRect), viewerRect(viewerRect),
          object(object)
    {
    }
    GSizeManipulator(const GSizeManipulator& other) = default;
    uint32 getEdgeMask() const { return edgeMask; }
    const URect& getObjectRect() const { return objectRect; }
    const URect& getViewerRect() const { return viewerRect; }
    CmObject* getObject() const { return object; }

private:
    uint32 edgeMask;
    URect objectRect;
    URect viewerRect;
    CmObject* object; // not held
};

// Draws straight into the viewer.
class GDirectManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(GDirectManipulator, GManipulator)

    GDirectManipulator(GViewer* viewer, const Veltraxon::Point& where, int32 mode, int32 options)
        : GManipulator(viewer, where), mode(mode), options(options)
    {
    }
    GDirectManipulator(const GDirectManipulator& other) = default;
    int32 getMode() const { return mode; }
    int32 getOptions() const { return options; }

private:
    int32 mode;
    int32 options;
};

// Draws a line or curve.
class GLineManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(GLineManipulator, GManipulator)

    GLineManipulator(GViewer* viewer, const Veltraxon::Point& where) : GManipulator(viewer, where) {}
    GLineManipulator(const GLineManipulator& other) = default;
};
