#pragma once
// What the project window needs of the transpose track (MTransposeTrackEvent):
// the controller its header and inspector bind to ("name", "mute", the
// project's "rootkey", "boundTranspose", "timeType"), the header row with its
// context menu item that gives every part and clip without a key the
// project's, the factory of its row and view, and the view that draws the
// transpose events through the transpose event image.
//
// The root key is the transpose player's: the controller follows the
// player's notices, and a key set here marks the track's events changed so
// that the windows that show transposed pitches redraw.

#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackview.h"
#include "model/project/editunitfactory.h"

class MDataNode;
class MTransposeTrackEvent;
class PRootKeyValue;
class UStringValue;

class PTransposeTrackController : public PTrackController
{
    CM_DECLARE_CLASS_IDENTITY(PTransposeTrackController, PTrackController)

public:
    static constexpr int32 kNameTag = 0;
    static constexpr int32 kMuteTag = 1520;
    static constexpr int32 kRootKeyTag = 1521;
    static constexpr int32 kBoundingTag = 1522;
    static constexpr int32 kTimeTypeTag = 1523;

    // Listens to the track's event list.
    explicit PTransposeTrackController(MTransposeTrackEvent* track);
    ~PTransposeTrackController() override;

    // The five own values, each made on first request; others the base's.
    UValue* getValue(const char8* name) override;
    // The player's root key, the list's time type, and edits of the values.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "Idle" and the "Transposetrack" action are handled here.
    bool notify(FMessage& message) override;

    MTransposeTrackEvent* getTransposeTrack() const;

    // "EventController" and the "Inspector View" of "MTransposeTrackEvent";
    // idempotent.
    static void registerComponents();
    // "TransposeInspectorView" bound to the track's controller; null without
    // the template.
    static CmObject* createInspector(CmObject* object, CmObject* argument);

private:
    // The list marked changed and told so, as a change of its events is.
    void touchEventList();
    static bool isMusical(MTransposeTrackEvent* track);

    MDataNode* eventList = nullptr;
    UStringValue* nameValue = nullptr;
    UValue* muteValue = nullptr;
    PRootKeyValue* rootKeyValue = nullptr;
    UValue* boundingValue = nullptr;
    UValue* timeTypeValue = nullptr;
};

// The header row of the transpose track.
class PTransposeTrackControls : public PTrackControls
{
    CM_DECLARE_CLASS_IDENTITY(PTransposeTrackControls, PTrackControls)

public:
    static constexpr int32 kAssignRootKeyTag = 100;

    explicit PTransposeTrackControls(UView* templateView) : PTrackControls(templateView) {}

    // The row's menu gets "Set root key for unassigned events", greyed while
    // the project has no root key; choosing it is one undo step.
    bool notify(FMessage& message) override;
};

// The event-area view of the transpose track: its events through the
// "PTransposeEventImage" image, each over the row less a pixel at the top
// and two at the bottom, from its position to the next event.
class PTransposeTrackView : public PTrackView
{
    CM_DECLARE_CLASS_IDENTITY(PTransposeTrackView, PTrackView)

public:
    PTransposeTrackView(MTrackEvent* track, MContext* context);

    // In list order, up to the first event more than 20 pixels right of the
    // area.
    void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect) override;
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
};

class TransposeTrackEditUnitFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(TransposeTrackEditUnitFactory, EditUnitFactory)

public:
    static constexpr const char* kTemplateName = "TransposeTrackControls";
    static constexpr const char* kBackgroundName = "TransposeTrackBackground";

    explicit TransposeTrackEditUnitFactory(MTransposeTrackEvent* track) : track(track) {}
    TransposeTrackEditUnitFactory(const TransposeTrackEditUnitFactory& other);
    ~TransposeTrackEditUnitFactory() override;
    CmObject* clone() const override { return new TransposeTrackEditUnitFactory(*this); }

    // The one track view for index 0, made on first request over `parent`,
    // with a reference for the caller; null for the other indices.
    Veltraxon::IEditUnit* createView(int32 index, MContext* parent) override;
    UView* getView() override;
    // "TransposeTrackControls" bound to the track's controller, on the
    // skin's "TransposeTrackBackground" when it has one; a plain row without
    // the template.
    UView* createControls() override;

    // The "EditUnit Factory" of "MTransposeTrackEvent"; idempotent.
    static void registerComponents();

private:
    MTransposeTrackEvent* track = nullptr;
    PTransposeTrackView* trackView = nullptr;
};
