#pragma once
// The plug-in face of an edit transaction: a plug-in opens one through the
// host classes, changes the project through it, and `endEdit` records the
// whole as one undoable step. Slot order is fixed; IProjectEdit2 only appends.
// Operations answer 0 done, 2 a missing or wrong argument (nothing changed),
// 4 nothing produced.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IProjectContext;
class IProjectObject;

class IProjectEdit : public FUnknown
{
public:
    static constexpr tresult kNothingProduced = 4;

    // 0 collect until `endEdit`, 1 perform at once and collect, 2 perform only.
    virtual tresult setMode(int32 mode) = 0;
    // Records what was collected under the title in the project's history.
    virtual void endEdit(IProjectObject* project, const char16* title) = 0;
    virtual tresult insertObject(IProjectContext* context, IProjectObject* object) = 0;
    virtual tresult removeObject(IProjectContext* context, IProjectObject* object) = 0;
    // Keeps the object's local start value, now counted in the new context.
    virtual tresult moveObject(IProjectContext* from, IProjectContext* to, IProjectObject* object) = 0;
    virtual tresult moveTrack(IProjectContext* context, IProjectObject* track, int32 index) = 0;
    // What lies between the times, with one reference for the caller: an
    // object only to be handed to `pasteRange` (and released), never asked
    // for more than its three root operations.
    virtual tresult copyRange(IProjectObject* project, double start, double end, IProjectObject** result) = 0;
    virtual tresult pasteRange(IProjectObject* project, IProjectObject* copied, double time,
                               int32 options) = 0;
    virtual tresult insertTime(IProjectObject* project, double start, double length) = 0;

    static const FUID iid;

protected:
    ~IProjectEdit() = default;
};

class IProjectEdit2 : public IProjectEdit
{
public:
    // Without `removeTime` a gap is left; with it later events move earlier.
    virtual tresult removeRange(IProjectObject* project, double start, double end, bool removeTime) = 0;
    // A command of the plug-in's own (IExternalCommand) joins the transaction.
    virtual tresult addExternalCommand(FUnknown* command) = 0;

    static const FUID iid;

protected:
    ~IProjectEdit2() = default;
};

// A command a plug-in hands to a transaction.
class IExternalCommand : public FUnknown
{
public:
    // 0 for success.
    virtual tresult execute() = 0;
    virtual tresult undo() = 0;
    virtual tresult redo() = 0;
    // Fills the list (an IList) with the objects the command touches.
    virtual tresult collectObjects(FUnknown* list) = 0;

    static const FUID iid;

protected:
    ~IExternalCommand() = default;
};

} // namespace Veltraxon
