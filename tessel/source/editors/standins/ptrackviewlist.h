#pragma once
// The track views until they exist:
// - PTrackViewList, the event area of one track list: an editor surface (a
//   viewer with its selection) as high as the list's rows, empty of events.
//   A list with a data scale has a data zoom value; the stand-in has none.
//   It takes the edit commands sent to it as "Interpret" ("Edit"/"Select
//   None", "Edit"/"Insert" with its "Transfer" matrix and "SelectedTrack")
//   and keeps them: it holds no events to act on.
//
// The header column beside it is PTrackControlList and its zoom-preset button
// PTrackControlMemory (editors/tracklist).

#include "gui/editing/gviewer.h"

#include <string>
#include <vector>

class PTrackList;
class UValue;

class PTrackViewList : public GViewer
{
    CM_DECLARE_CLASS_IDENTITY(PTrackViewList, GViewer)

    // Shows `list` (not held: the window's collection holds it).
    PTrackViewList(const Veltraxon::Rect& frame, PTrackList* list);
    PTrackViewList(const PTrackViewList& other) = default;
    CmObject* clone() const override { return new PTrackViewList(*this); }

    PTrackList* getTrackList() const { return list; }
    int32 getTrackListNumber() const;
    bool hasDataScale() const { return false; }
    UValue* getDataZoomValue() const { return nullptr; }
    // Drops the shown content (the edit unit leaves its context); counted.
    void dropContent() { ++drops; }
    int32 getDropCount() const { return drops; }

    // "Interpret" of "Edit"/"Select None" and "Edit"/"Insert" are kept and
    // answered 1; everything else goes to the viewer.
    bool notify(FMessage& message) override;
    using GViewer::notify;
    struct Command
    {
        std::string name;          // "Edit/Select None"
        int32 transferObjects = 0; // the objects of an insert's matrix
        bool selectedTrack = false;
    };
    const std::vector<Command>& getCommands() const { return commands; }

private:
    PTrackList* list = nullptr;
    int32 drops = 0;
    std::vector<Command> commands;
};
