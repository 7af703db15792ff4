#pragma once
// The arranger track's strip in the event area and the factory that makes
// the strip and the control row for the track list. The strip lays the play
// ranges out in lanes so that names that would overlap stay readable; the
// "PPlayRangeEventImage" component draws each range. A range's lane is kept
// on the range as 'Line', written at every layout.

#include "editors/tracklist/ptrackview.h"
#include "model/events/mevent.h"
#include "model/project/editunitfactory.h"

class MPlayRangeTrackEvent;
class UFont;

class PPlayRangeTrackView : public PTrackView
{
    CM_DECLARE_CLASS_IDENTITY(PPlayRangeTrackView, PTrackView)

public:
    static constexpr uint32 kLineId = fourCharId("Line");

    PPlayRangeTrackView(MTrackEvent* track, MContext* context);

    // Lays the ranges out, then draws them in node order up to the first one
    // that starts more than 20 pixels right of `rect`.
    void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect) override;
    // Between the range's start and end, from the top of its lane to the
    // row's bottom less two pixels.
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;

    // How many lanes fit a row of `height` with names of `fontSize`: one
    // when fewer than two fit, or when the scheme has no usable font size.
    static int32 countLanes(int32 height, int32 fontSize);
    // Writes each range's lane: a range that starts before the place the
    // ones before it occupy (their end or the end of their name) goes one
    // lane down, round the lanes the row holds.
    void layoutLanes(const UFont& font);
};

class PlayorderTrackEditUnitFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(PlayorderTrackEditUnitFactory, EditUnitFactory)

public:
    static constexpr const char* kTemplateName = "PlayOrderTrackTrackControls";
    static constexpr const char* kBackgroundColor = "StructureTrackBackground";

    explicit PlayorderTrackEditUnitFactory(MPlayRangeTrackEvent* track) : track(track) {}
    // Shares the strip.
    PlayorderTrackEditUnitFactory(const PlayorderTrackEditUnitFactory& other);
    ~PlayorderTrackEditUnitFactory() override;
    CmObject* clone() const override { return new PlayorderTrackEditUnitFactory(*this); }

    // The one strip for index 0, made on first request over `parent`, with
    // a reference for the caller; none for other indices.
    Veltraxon::IEditUnit* createView(int32 index, MContext* parent) override;
    UView* getView() override;
    // "PlayOrderTrackTrackControls" bound to the track's controller in a
    // track control row; an empty row without the template.
    UView* createControls() override;

    static void registerComponents();

private:
    MPlayRangeTrackEvent* track = nullptr;
    PPlayRangeTrackView* trackView = nullptr;
};
