#pragma once
// PTrackControls, one row of the track header column: the view that holds
// the controls a track's controller built from the skin's header template
// (name, switches, meter) and knows the track list entry it shows. It draws
// the row's background (the template's repeated image, or the select,
// record and indent bitmaps of the skin), indents the row by 11 pixels per
// enclosing folder and draws the separator lines, and offers the row's
// context menu.
//
// The row holds one reference on its entry and registers with it, so the
// entry knows its header; the track's controller is told to forget the row's
// views before the row goes.

#include "gui/graphics/ucolor.h"
#include "gui/graphics/upen.h"
#include "gui/views/uview.h"
#include "model/project/editunitfactory.h"

class MTrackEvent;
class PTrackListEntry;
class PTrackView;
class UBarScale;
class UBitmap;
class UDrawDevice;
class UDrawPort;

class PTrackControls : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PTrackControls, UView)

    // Menu tags of the row's context menu.
    static constexpr int32 kSelectAllEventsTag = 1500;
    static constexpr int32 kToggleTrackListTag = 1501;
    // Pixels of indentation per enclosing folder.
    static constexpr int32 kIndentPerLevel = 11;

    PTrackControls();
    explicit PTrackControls(const Veltraxon::Rect& frame);
    // Takes the template (the view the skin's header description made) as
    // its one child; the template's first repeated image that covers it
    // becomes the row's background.
    explicit PTrackControls(UView* templateView);
    PTrackControls(const PTrackControls&) = delete;
    PTrackControls& operator=(const PTrackControls&) = delete;
    ~PTrackControls() override;
    CmObject* clone() const override { return nullptr; }

    PTrackListEntry* getEntry() const { return entry; }
    MTrackEvent* getTrack() const;
    int32 getFolderDepth() const;
    UBitmap* getBackgroundImage() const { return backgroundImage; }
    bool hasLineColor() const { return lineColorSet; }
    const UColor& getLineColor() const { return lineColor; }

    // "ContextMenu", and the choices of its own items.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    // The size rectangle again after the folder depth changed; redraws when
    // it moved.
    virtual void refreshIndent();
    URect& updateSizeRect(URect& out) override;
    // Retains the new entry, releases the old one.
    virtual void setEntry(PTrackListEntry* newEntry);
    // The brush the row's background is filled with (device tracks).
    void setBackgroundBrush(const UBrush& brush) { backgroundBrush = brush; }
    // The picture the row's background is tiled with (held); null for none.
    void setBackgroundImage(UBitmap* image);

    // The meter painters the track headers hand to their meters: state 1
    // lit ("vuMeterForeColor"), state 0 unlit (black in the first,
    // "vuMeterBackColor" in the second); other states answer state - 1.
    static int32 paintMeter(int32 state, UDrawDevice& port, const Veltraxon::Rect& rect);
    static int32 paintMeterWithBack(int32 state, UDrawDevice& port, const Veltraxon::Rect& rect);
    // The same two in the form the meters' bar scales call (part, scale,
    // port, rect): the track controller's meter painters.
    static void drawMeterPart(int32 part, UBarScale* scale, UDrawPort& port, const URect& rect);
    static void drawMeterPartWithBack(int32 part, UBarScale* scale, UDrawPort& port, const URect& rect);

private:
    void readLineColor();
    bool contextMenu(FMessage& message);
    bool toggleTrackList();
    // Tells the track's controller that this row's views go.
    void detachFromController();

    UBrush backgroundBrush;
    UBitmap* backgroundImage = nullptr;
    UColor lineColor;
    bool lineColorSet = false;
    PTrackListEntry* entry = nullptr;
};

// The edit units and header rows of the tracks whose kind brings no factory
// of its own: the plain track view (PTrackView) in the normal edit state,
// made once and kept, and the skin's "TrackControls" template built for the
// track's controller, as a PTrackControls row. The program installs it at
// start-up for every track class; the factories of the track kinds,
// registered for their classes, take precedence.

class PTrackControlsFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(PTrackControlsFactory, EditUnitFactory)

    static constexpr const char* kTemplateName = "TrackControls";

    // Holds the track's controller while the factory lives, so that the rows
    // rebuilt for the track bind to the same one.
    explicit PTrackControlsFactory(MTrackEvent* track);
    PTrackControlsFactory(const PTrackControlsFactory&) = delete;
    PTrackControlsFactory& operator=(const PTrackControlsFactory&) = delete;
    ~PTrackControlsFactory() override;
    CmObject* clone() const override { return nullptr; }

    // The track view for index 0 (the same one each time), with a reference
    // for the caller; null for the other indices.
    Veltraxon::IEditUnit* createView(int32 index, MContext* parent) override;
    // The track view once made, with a reference for the caller.
    UView* getView() override;
    // Null when the skin has no such template.
    UView* createControls() override;

    // Also lets the factories of other track kinds build their rows here
    // (EditUnitFactory::buildTrackControls).
    static void install();
    // The skin template `name` built for the controller (its IController
    // face, when it has one) as a PTrackControls row; null when the skin
    // has no such template.
    static UView* buildRow(const char* name, CmObject* controller);

private:
    MTrackEvent* track;
    CmObject* controller = nullptr;
    PTrackView* trackView = nullptr;
};
