#pragma once
// The project window's small views: the tempo and root-key drop zones, and
// the holders of the window's editor and track inspector.

#include "gui/views/uview.h"

#include <cstring>
#include <vector>

class FAttributes;
class IArrangeViewOwner;
class MEvent;

// Takes the tempo of a dropped part or clip as the project's tempo.
class PTempoDropView : public UView
{
public:
    PTempoDropView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PTempoDropView") == 0) || UView::isA(name);
    }
    const char* className() const override { return "PTempoDropView"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "PTempoDropView") == 0;
    }
    CmObject* clone() const override { return new PTempoDropView(*this); }

    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    // 2 when the tempo was taken (one undo step), 0 when refused.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;

private:
    IArrangeViewOwner* controller;
};

// Takes the root key of a dropped part as the project's root key.
class PRootKeyDropView : public UView
{
public:
    PRootKeyDropView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PRootKeyDropView") == 0) || UView::isA(name);
    }
    const char* className() const override { return "PRootKeyDropView"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "PRootKeyDropView") == 0;
    }
    CmObject* clone() const override { return new PRootKeyDropView(*this); }

    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;
    IArrangeViewOwner* getController() const { return controller; }

private:
    IArrangeViewOwner* controller;
};

// The lower zone's editor: an audio or MIDI editor for the parts selected in
// the main event area. The controller that made it decides what it shows
// (IArrangeViewOwner::updateEditorView); the view keeps the events its
// current editor shows, so that selecting the same parts again keeps it.
class PEditorView : public UView
{
public:
    PEditorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    PEditorView(const PEditorView&) = delete;
    PEditorView& operator=(const PEditorView&) = delete;
    ~PEditorView() override;
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PEditorView") == 0) || UView::isA(name);
    }
    const char* className() const override { return "PEditorView"; }
    CmObject* clone() const override { return nullptr; }

    // Closes the editor (no editor shown afterwards).
    void removeAllViews() override;
    // Closes the editor, then leaves.
    bool removed(UView* parent) override;
    // Joins, then opens the editor when the window is shown.
    bool attached(UView* parent) override;

    // `close`: the editor goes and none is shown; else the editor follows the
    // selection. `holdDrawing`: the window draws once, after the rebuild.
    // Nothing without a controller.
    void showEditor(bool close, bool holdDrawing);

    // The events the current editor shows, in order (one reference each).
    int32 countShownEvents() const { return static_cast<int32>(shownEvents.size()); }
    MEvent* getShownEvent(int32 index) const;
    // Whether `events` are exactly the shown ones: the same count, each found.
    bool showsEvents(const std::vector<MEvent*>& events) const;
    // Takes a reference to each; gives back the old ones.
    void setShownEvents(const std::vector<MEvent*>& events);
    // The selected events a selection's event controller reads in place (it
    // keeps no copy); held the same way, until the next editor.
    const std::vector<MEvent*>* setControllerSelection(const std::vector<MEvent*>& events);
    // The children go without asking the controller (it does the asking).
    void removeEditorViews() { UView::removeAllViews(); }
    void forgetController() { controller = nullptr; }

private:
    static void hold(std::vector<MEvent*>& slot, const std::vector<MEvent*>& events);

    IArrangeViewOwner* controller;
    std::vector<MEvent*> shownEvents;
    std::vector<MEvent*> controllerSelection;
};

// The lower zone's inspector: the channel inspector of the first selected
// mixer channel, rebuilt on every attach and selection sync.
class PTrackInspectorView : public UView
{
public:
    PTrackInspectorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    PTrackInspectorView(const PTrackInspectorView&) = delete;
    PTrackInspectorView& operator=(const PTrackInspectorView&) = delete;
    ~PTrackInspectorView() override;
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PTrackInspectorView") == 0) || UView::isA(name);
    }
    const char* className() const override { return "PTrackInspectorView"; }
    CmObject* clone() const override { return nullptr; }

    // The children go, then the view leaves.
    bool removed(UView* parent) override;
    // Joins, then rebuilds.
    bool attached(UView* parent) override;

    // Only while visible: the selected track's "Inspector View" in an
    // inspector panel when its kind has one; else the template
    // "ChannelInspector" for the mixer's first selected channel, framed to
    // the whole view; empty without either.
    void rebuild();
    void forgetController() { controller = nullptr; }
    // The open sections of the panels, per track class, for the run.
    static FAttributes* sectionStates();

private:
    bool showTrackInspector(MEvent* track);

    IArrangeViewOwner* controller;
};
