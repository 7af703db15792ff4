#pragma once
// The small view beside a controller lane that shows and chooses what the
// lane displays: a menu of lane contents (velocity, pitch bend, aftertouch
// and the controllers the MIDI set-up offers or the lane's part uses), a
// label with the current content, the controller number, the pitch of a
// poly-pressure lane, the lane value under the mouse, and two small buttons
// asking the editor for a new lane or to remove this one.
//
// The menu's last entry runs the controllers menu dialog; a change there
// rebuilds every live selector's menu (they register with the MIDI set-up).
// Menu tags: kind * 1000, controllers 6000 + number, 104 the set-up entry.
// A selector made with a template name lets the skin lay it out: its
// IController face answers the values and views the template names.
// GUI thread only.

#include "base/controller/icontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/views/uview.h"

#include <string>

class CmBitSet;
class MContext;
class PMidiControllerView;
class PMidiNoteValue;
class UIntValue;
class UMenuValue;
class UValue;
class UValueBox;

// The pitch pop-up of a poly-pressure lane: it offers the pitches that carry
// poly pressure in the lane's part, in the order they first appear, and shows
// its value's note name.
class UPolyPressOptionMenu : public UOptionMenu
{
    CM_DECLARE_CLASS_IDENTITY(UPolyPressOptionMenu, UOptionMenu)

    static constexpr int32 kStyleBit = 0x20000;

    UPolyPressOptionMenu(const URect& rect, int32 style, UValue* value);
    UPolyPressOptionMenu(const UPolyPressOptionMenu& other) = default;
    CmObject* clone() const override { return new UPolyPressOptionMenu(*this); }

    bool onMouseDown(const Veltraxon::Point& where) override;
};

// The content label of a selector: it shows the full word wherever its
// width holds it (a track row's wide column does, a key column rarely) and
// the short form where the word would be cut, also as the width changes;
// the title stays the selector's text and the tool-tip the long one.
class PLaneTypeLabel : public ULabel
{
public:
    const char* className() const override { return "ULabel"; }
    bool isTypeOf(const char* name) const override { return ULabel::isTypeOf(name); }
    CmObject* clone() const override { return new PLaneTypeLabel(*this); }

    explicit PLaneTypeLabel(const URect& frame);
    // In place of a label a template built: its frame, font and look.
    explicit PLaneTypeLabel(const ULabel& built) : ULabel(built) {}
    PLaneTypeLabel(const PLaneTypeLabel& other) = default;

    // The word shown where it fits; empty: the title.
    void setFullText(const char16* text);
    void setShortText(const char16* text);
    // The full word when it fits the label's width, else the short text.
    const char16* getShownText() const;
    bool draw(const Veltraxon::Rect& update) override;

private:
    std::u16string fullText;
    std::u16string shortText;
};

class PMidiControllerSelectView : public UView, public IController
{
    CM_DECLARE_CLASS_IDENTITY(PMidiControllerSelectView, UView)

    static constexpr int32 kTypeMenuTag = 100;
    static constexpr int32 kPitchTag = 101;
    static constexpr int32 kNewLaneTag = 102;
    static constexpr int32 kRemoveLaneTag = 103;
    static constexpr int32 kSetupTag = 104;
    static constexpr int32 kControllerTagBase = 6000;
    static constexpr int32 kInsertLaneMenuTag = 1001;
    static constexpr int32 kRemoveLaneMenuTag = 1002;
    static constexpr const char8* kInsertLaneMessage = "Insert New Lane";
    static constexpr const char8* kRemoveLaneMessage = "Remove This Lane";
    static constexpr const char8* kSetupChangedMessage = "ControllersSetup Changed";
    static constexpr const char8* kLaneAttribute = "Controller Viewer";

    // Holds the lane, registers with the MIDI set-up and gives the lane the
    // content; compact selectors (in a track row) shorten the type label.
    // With a template name the skin's template makes the child views; a
    // template that cannot be built leaves the selector empty.
    PMidiControllerSelectView(const Veltraxon::Rect& frame, PMidiControllerView* lane, int16 kind, int16 number,
                              const char8* templateName, bool compact);
    PMidiControllerSelectView(const PMidiControllerSelectView&) = delete;
    PMidiControllerSelectView& operator=(const PMidiControllerSelectView&) = delete;
    ~PMidiControllerSelectView() override;

    PMidiControllerView* getLane() const { return lane; }
    UMenuValue* getTypeMenuValue() const { return typeMenu; }
    ULabel* getTypeLabel() const { return typeLabel; }
    ULabel* getNumberLabel() const { return numberLabel; }
    UValueBox* getPitchBox() const { return pitchBox; }
    UPolyPressOptionMenu* getPolyPressMenu() const { return polyPressMenu; }
    UValue* getPitchValue() const;
    UIntValue* getMouseValue() const { return mouseValue; }
    bool isCompact() const { return compact; }

    void applyLaneType(int32 kind, int32 number);
    void buildTypeMenu();
    // The menu index of the content's entry, or -1.
    int32 findTypeItem(int32 kind, int32 number) const;
    // The menu shows the lane's entry; without one the first entry applies.
    void selectCurrentType();
    void getTypeTexts(int32 kind, int32 number, Veltraxon::String& longText, Veltraxon::String& shortText) const;
    void updateNumberLabel();
    void updateTypeLabel();

    // What the part holds: bit 0 notes, 1 pitch bend, 2 aftertouch, 3 poly
    // pressure, 4 program changes, 5 system exclusive; and the controllers.
    static int32 analyseUsedEvents(MContext* part, CmBitSet* controllers);

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "ControllersSetup Changed", the context menu and its choices.
    bool notify(FMessage& message) override;
    using UView::notify;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IController, in slot order: "selectController" the type menu value,
    // "polyPressPitch" and "mouseValue" made on first request.
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* name) override;
    bool hasProperty(const char8* /*name*/) override { return false; }
    CmObject* queryValue(const char8* name) override;
    // "polyPressMenu": the pitch pop-up on the pitch value.
    UView* createSubView(FViewNode* node) override;
    // Keeps "controllerNumber", "selectedType" (labels) and "polyPressPitch"
    // (a value box) to update them; the type label is replaced by one that
    // shows the full word where its width holds it.
    UView* verifyView(UView* view, FViewNode* node) override;
    void reservedControllerSlot() override {}

private:
    void buildLayout();
    void postLaneMessage(const char8* name);
    void showPitchControls();
    void coverPopupText();
    void runSetupDialog();

    PMidiControllerView* lane = nullptr;
    UMenuValue* typeMenu = nullptr;
    UPolyPressOptionMenu* polyPressMenu = nullptr;
    UValueBox* pitchBox = nullptr;
    UValue* keyNoteValue = nullptr;
    PMidiNoteValue* pitchValue = nullptr;
    UIntValue* mouseValue = nullptr;
    UValue* newLaneValue = nullptr;
    UValue* removeLaneValue = nullptr;
    ULabel* numberLabel = nullptr;
    ULabel* typeLabel = nullptr;
    bool compact = false;
};

// Holds the lane controls of the key editor in a track row; its context menu
// offers a new lane, which the MIDI command "Insert New ControllerLane" makes.
class PCLSetupView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PCLSetupView, UView)

    static constexpr int32 kInsertLaneMenuTag = 1001;

    explicit PCLSetupView(const Veltraxon::Rect& frame) : UView(frame) {}
    PCLSetupView(const PCLSetupView&) = delete;
    PCLSetupView& operator=(const PCLSetupView&) = delete;

    bool notify(FMessage& message) override;
    using UView::notify;
};
