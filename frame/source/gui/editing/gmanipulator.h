#pragma once
// A mouse manipulation in progress in a viewer (a drag, a rubber band, a
// resize): made by the viewer's tool on a mouse-down and held by the viewer
// until the mouse is released. Reference counted; the manipulators
// themselves belong to the editing layer.

#include "base/object/cmobject.h"

class GManipulator : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GManipulator, CmObject)

    GManipulator() = default;
    GManipulator(const GManipulator& other) = default;
};
