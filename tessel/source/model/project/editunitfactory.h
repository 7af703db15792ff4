#pragma once
// EditUnitFactory, the base of the components (category "EditUnit Factory")
// through which the track list builds a track's editing object, its view and
// its header row. The registry finds the factory registered for the track's
// exact class, else for a class the track derives from. The base makes
// nothing and knows only the normal view (index 0).
//
// View indices: 0 the track view, 1 the editor inside the track, 2 and 3 the
// track view with its automation overlay (track or automation in front).

#include "base/object/cmobject.h"

class MContext;
class UView;

namespace Veltraxon
{
class IEditUnit;
}

class EditUnitFactory : public CmObject
{
    CM_DECLARE_CLASS(EditUnitFactory, CmObject)

    // The component category the track list asks.
    static constexpr const char* kCategory = "EditUnit Factory";

    EditUnitFactory() = default;
    EditUnitFactory(const EditUnitFactory& other) = default;

    // New operations, in slot order.
    // A new edit unit for the view index over `parent` (an edit context of
    // the track), with one reference for the caller; null when none.
    virtual Veltraxon::IEditUnit* createView(int32 /*index*/, MContext* /*parent*/) { return nullptr; }
    // The view that shows the current edit unit, with a reference for the
    // caller; null when none.
    virtual UView* getView() { return nullptr; }
    // A new header row for the track; null when none.
    virtual UView* createControls() { return nullptr; }
    // Whether the track type has that view index (edit state).
    virtual bool hasView(int32 index) { return index == 0; }

    // ----- The header rows' builder -----
    // The editors install how a skin template becomes a header row for a
    // track's controller, so that the factories of the track kinds below
    // them give the same rows. Null while none is installed.
    using RowBuilder = UView* (*)(const char* templateName, CmObject* controller);
    static void setRowBuilder(RowBuilder builder);
    static UView* buildTrackControls(const char* templateName, CmObject* controller);
};
