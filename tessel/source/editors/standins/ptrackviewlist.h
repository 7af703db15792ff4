#pragma once
// The track views until they exist:
// - PTrackViewList, the event area of one track list: an editor surface (a
//   viewer with its selection) as high as the list's rows, empty of events.
//   A list with a data scale has a data zoom value; the stand-in has none.
// - PTrackControlList, the track headers of one list, with the
//   adjust-height flag; it follows a vertical scroll value it is given.
// - PTrackControlMemory, the track-memory buttons beside the event area.

#include "gui/editing/gviewer.h"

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

private:
    PTrackList* list = nullptr;
    int32 drops = 0;
};

class PTrackControlList : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PTrackControlList, UView)

    PTrackControlList(const Veltraxon::Rect& frame, PTrackList* list);
    PTrackControlList(const PTrackControlList& other) = default;
    CmObject* clone() const override { return new PTrackControlList(*this); }

    PTrackList* getTrackList() const { return list; }
    void setAdjustHeight(bool state) { adjustHeight = state; }
    bool getAdjustHeight() const { return adjustHeight; }

private:
    PTrackList* list = nullptr;
    bool adjustHeight = false;
};

class PTrackControlMemory : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PTrackControlMemory, UView)

    PTrackControlMemory(const Veltraxon::Rect& frame, PTrackList* list);
    PTrackControlMemory(const PTrackControlMemory& other) = default;
    CmObject* clone() const override { return new PTrackControlMemory(*this); }

    PTrackList* getTrackList() const { return list; }

private:
    PTrackList* list = nullptr;
};
