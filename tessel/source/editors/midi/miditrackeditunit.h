#pragma once
// The MIDI track's row in the event area and the edit-unit factory that
// makes it. The row (MidiTrackEditUnit) draws the track's parts through a
// PMidiPartImage. The factory gives the row in state 0 and, with the
// automation overlay of its base, in states 2 and 3; in state 1 it opens the
// key editor inside the row (MKeyTrackEditController) over one edit context
// per part the track lets be edited, whose header row (the key column beside
// the lane selectors) replaces the track's own while it is open. Nothing
// opens while any part refuses editing (it is being recorded into).
//
// The header row of states 0, 2 and 3 is the skin's "MidiTrackControls" for
// the track's controller ("TrackControls" when the skin has none). The
// start-up registers the factory in "EditUnit Factory" under
// "MMidiTrackEvent"; instrument tracks reach it through their own factory.

#include "editors/automation/automationoverlaytrackfactory.h"
#include "editors/tracklist/ptrackview.h"

class MEditContext;
class MKeyTrackEditController;

class MidiTrackEditUnit : public PTrackView
{
    CM_DECLARE_CLASS_IDENTITY(MidiTrackEditUnit, PTrackView)

    MidiTrackEditUnit(MTrackEvent* track, MContext* parent);
};

class MidiTrackEditUnitFactory : public AutomationOverlayTrackFactory
{
    CM_DECLARE_CLASS_NO_RECORD(MidiTrackEditUnitFactory, AutomationOverlayTrackFactory)

    static constexpr const char* kTemplateName = "MidiTrackControls";
    static constexpr const char* kFallbackTemplateName = "TrackControls";
    static constexpr const char* kTrackClass = "MMidiTrackEvent";
    static constexpr int32 kInTrackEditor = 1;

    explicit MidiTrackEditUnitFactory(MTrackEvent* track) : AutomationOverlayTrackFactory(track) {}
    // A copy shares no editor: it opens its own.
    MidiTrackEditUnitFactory(const MidiTrackEditUnitFactory& other) : AutomationOverlayTrackFactory(other) {}
    MidiTrackEditUnitFactory& operator=(const MidiTrackEditUnitFactory&) = delete;
    ~MidiTrackEditUnitFactory() override;

    MTimeView* createTrackView(MTrackEvent* track, MContext* parent) override;
    // State 1: a new key editor over the track's parts (its edit-unit face,
    // with a reference for the caller), null when a part refuses editing or
    // the track has no part to edit; another state closes an open editor
    // and answers as the base.
    Veltraxon::IEditUnit* createView(int32 index, MContext* parent) override;
    // The open editor's root view, else the base's; with a reference.
    UView* getView() override;
    // The open editor's header row, else the track's own.
    UView* createControls() override;
    // State 1 for every MIDI track; the others as the base.
    bool hasView(int32 index) override;
    // Hears the editor's root go.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    MKeyTrackEditController* peekKeyEditor() const { return keyEditor; }

    // The contexts of the editor over `parent` (the track's edit context):
    // one per part of the track the track does not keep from editing, added
    // to `out` with one reference each for the caller. False, and nothing
    // added, when any of those parts refuses editing.
    static bool collectPartContexts(MTrackEvent* track, MEditContext* parent, CmContainer& out);

    // The registry's create function: a factory for a MIDI track, else null.
    static CmObject* create(Veltraxon::FUnknown* object, class FComponentDescription* description);
    // The start-up registration; idempotent.
    static bool registerComponents();

private:
    // The open editor goes; it stays alive while its root view does, which
    // the track list lets go of after the row changed.
    void closeKeyEditor();
    void releaseRetired();

    MKeyTrackEditController* keyEditor = nullptr;
    // The first reference of the editor's root, while the editor is open.
    UView* editorRoot = nullptr;
    // A closed editor and the root it waits for.
    MKeyTrackEditController* retiredEditor = nullptr;
    UView* retiredRoot = nullptr;
};
