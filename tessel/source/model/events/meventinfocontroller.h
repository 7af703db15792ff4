#pragma once
// MEventInfoController, the base of the info-line controllers: it shows
// values of one selected event (or of the first of several) and turns a
// value the user changed into an undoable command for every selected event.
// Kinds of events give their own values by name, fill them from an event by
// tag and make the command for a changed value; this base keeps the
// selection and its context and applies a change to all of it.
//
// With several events selected a change is absolute, or relative to the
// first selected event (the reference): each event then moves by as much as
// the reference does.

#include "base/strings/fstring.h"
#include "model/events/meventcontroller.h"

#include <vector>

class MCommand;
class MCommandPreparer;
class MContext;
class MEditCandidateList;
class MEditUnit;
class MEvent;
class MGridQuantize;
class MLockValue;
class MRelativeTimeValue;
class PRootKeyValue;
class TTimeValue;
class UIntDefValue;
class UIntValue;
class UStringListValue;
class UStringValue;
class UValue;
class UView;

class MEventInfoController : public MEventController
{
    CM_DECLARE_CLASS_IDENTITY(MEventInfoController, MEventController)

    // The tag that refreshes every value.
    static constexpr int32 kUpdateAllTag = 141414;
    // The fields of the info line, each value tagged with its own.
    static constexpr int32 kNameTag = 141415;
    static constexpr int32 kStartTag = 141416;
    static constexpr int32 kEndTag = 141417;
    static constexpr int32 kLengthTag = 141418;
    // The shared field the kinds of events give a command of their own.
    static constexpr int32 kOffsetTag = 141419;
    static constexpr int32 kMutedTag = 141420;
    static constexpr int32 kLockedTag = 141421;
    static constexpr int32 kTransposeTag = 141422;
    static constexpr int32 kRootKeyTag = 141423;
    static constexpr int32 kQuantizeTag = 141424;
    static constexpr int32 kSwingTag = 141425;
    // The text colour of the fields that stand for several events.
    static constexpr uint32 kHighlightColor = 0xFFFF6E;

    // The selection, in order, and the context its events live in. The
    // context is held; the events are not, since an event keeps its own
    // controller and whoever selected them keeps them while it shows them.
    MEventInfoController(const std::vector<MEvent*>& selection, MContext* context);
    // A selection kept by its editor (not copied, not held) and the edit unit
    // that gives each selected event its context.
    void setSelection(const std::vector<MEvent*>* events, MEditUnit* unit) override;
    MEditUnit* getEditUnit() const { return editUnit; }
    // A controller for a selection, handed over later (selection mode).
    MEventInfoController();
    // A controller of one event, whose context comes with setContext.
    explicit MEventInfoController(MEvent* event);
    // A controller an owner makes for a context it keeps: it does not own
    // what it shows.
    MEventInfoController(MContext* context, CmObject* owner);
    // The selection, context, owner, view name and flags; the values are made
    // again on first use.
    MEventInfoController(const MEventInfoController& other);
    MEventInfoController& operator=(const MEventInfoController&) = delete;
    ~MEventInfoController() override;

    CmObject* clone() const override { return new MEventInfoController(*this); }

    // Bits of the flag word.
    static constexpr int32 kSelectionModeFlag = 0x1;
    static constexpr int32 kSizeModeFlag = 0x2;
    static constexpr int32 kHighlightFlag = 0x4;

    // Bit 0: a selection controller, which also owns what it shows.
    bool isSelectionMode() const override { return (flags & kSelectionModeFlag) != 0; }
    // A start edit resizes the event, keeping its end, instead of moving it.
    void setSizeMode(bool state) override { setFlag(kSizeModeFlag, state); }
    bool getSizeMode() const override { return (flags & kSizeModeFlag) != 0; }
    // Text fields show in the highlight colour, standing for several events.
    void setHighlight(bool state) override { setFlag(kHighlightFlag, state); }
    bool isHighlight() const { return (flags & kHighlightFlag) != 0; }
    int32 getFlags() const { return flags; }

    static constexpr const char8* kPartViewName = "PartInfoView";

    // The view description of the name, built with this controller; none
    // without a name.
    UView* createView() override;
    using MEventController::createView;
    // The view description the controller builds its view from.
    void setViewName(const char8* name) { viewName = name ? name : ""; }
    const FString& getViewName() const { return viewName; }

    // The modifier keys that make an edit give every selected event the same
    // value; registered at start-up as "All Events Same Value" of the edit
    // modifier group "Info Line", command key (4) by default.
    static void registerEditModifier();
    static int32 sameValueModifiers();
    static constexpr const char8* kModifierGroup = "Info Line";
    static constexpr const char8* kSameValueAction = "All Events Same Value";
    static constexpr int32 kSameValueDefault = 4;

    // The value shown under the name, made on first use; null for names the
    // kind does not know and while there is no current context.
    // "offset": how far into its content the event starts, in the event's
    // own units, made on first use and filled at once.
    UValue* getValue(const char* name) override;
    // "invalid" refreshes every value.
    bool notify(FMessage& message) override;
    // Fills the value of the tag from the event, or every value made for
    // kUpdateAllTag, and enables each unless the event's lock for it, or the
    // track's lock, is set.
    virtual void updateValue(int32 tag, MEvent* event, MContext* context);
    // In highlight mode a text display shows in the highlight colour.
    virtual void configureView(UView* view);
    // The translated undo text of an edit of the field to the value.
    virtual const char16* getActionText(int32 tag, int32 newValue = 0) const;
    // Fields a derived controller applies to the current event only.
    virtual bool isSingleEditTag(int32 /*tag*/) const { return false; }
    // The event shown and its context: the first selected one in selection
    // mode, else the controller's own.
    void getCurrent(MEvent*& currentEvent, MContext*& currentContext) const;
    // The value made for the tag; null when it has not been made.
    UValue* getInfoValue(int32 tag) const;
    // The command that gives the event the changed value; null when the value
    // is refused (`refused` set) or the tag is not the kind's. `performed` is
    // set by a kind whose override has already made its change.
    // The base makes the commands of the name, start (a move, or a resize in
    // size mode), end, length, offset, muted, locked and transpose fields; a
    // locked track, an event locked for the field or an unchanged value give
    // none. Relative: each event changes by as much as the reference does.
    virtual MCommand* makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value, bool& refused,
                                  bool& performed, MEvent* reference, MContext* referenceContext,
                                  bool relative);
    // What the transport answers after an edit: in edit mode a start edit
    // locates to the selection, an end or length edit to its end.
    virtual void afterEdit(int32 tag);
    // Changes of the model refresh the values; an edit of one of the base's
    // own fields is applied to the selection under its undo text.
    void update(CmObject* sender, int32 code) override;
    // Steps a field: times by the view's grid, lengths and offsets by the
    // same step in the event's domain, mute and lock once, the
    // transposition by the steps.
    void nudgeValue(const char8* name, int32 steps) override;

    // Makes the command of the changed value for every selected event and
    // commits them as one undo step under the title, with the overlap
    // clean-up and the automation that follows moved events. False, and
    // nothing changes, when any event refuses the value.
    bool applyValue(int32 tag, UValue* value, bool relative, const char16* title);
    // Keeps an end edit inside what every candidate allows (shifted to the
    // reference's end when given); true when the value was clamped, `refused`
    // when the candidates allow no common end. Other tags: false.
    bool clampEnd(int32 tag, MEditCandidateList& candidates, bool& refused, MEvent* reference,
                  MContext* referenceContext);

    // Whether the transport is in edit mode; the transport devices install
    // the question at start-up (none: never).
    using EditModeQuery = bool (*)();
    static void setEditModeQuery(EditModeQuery query);
    static bool isTransportInEditMode();

    // The quantize of an event that has one (MIDI parts); else null.
    static MGridQuantize* quantizeOf(MEvent* event);

    MEvent* getFirstEvent() const
    {
        const std::vector<MEvent*>& events = getSelection();
        return events.empty() ? nullptr : events.front();
    }
    const std::vector<MEvent*>& getSelection() const { return external ? *external : selection; }
    // The context of a selected event: the edit unit's, else the controller's.
    MContext* contextOf(MEvent* selected) const;
    // The "offset" value, when it has been made.
    TTimeValue* getOffsetValue() const;

private:
    void setFlag(int32 bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }

    void refreshEnabled(MEvent* event, MContext* context);
    void refreshFromReference(int32 tag);
    bool isRefreshSender(CmObject* sender, MContext* shownContext) const;
    void nudgeTime(TTimeValue* value, int32 steps);
    void nudgeRelativeTime(MRelativeTimeValue* value, int32 steps);
    // The global transposer's shift for the event's root key.
    static int32 globalTransposition(MEvent* event);
    void collectCandidates(MEditCandidateList& candidates, bool single) const;
    bool commitCommands(int32 tag, MEditCandidateList& candidates, UValue* value, bool relative,
                        MEvent* reference, MContext* referenceContext, const char16* title);

    std::vector<MEvent*> selection;
    const std::vector<MEvent*>* external = nullptr;
    MEditUnit* editUnit = nullptr;
    MRelativeTimeValue* offset = nullptr;
    UStringValue* nameValue = nullptr;
    TTimeValue* startValue = nullptr;
    TTimeValue* endValue = nullptr;
    MRelativeTimeValue* lengthValue = nullptr;
    UStringListValue* mutedValue = nullptr;
    MLockValue* lockedValue = nullptr;
    UIntDefValue* transposeValue = nullptr;
    PRootKeyValue* rootKeyValue = nullptr;
    UIntDefValue* swingValue = nullptr;
    UStringListValue* quantizeValue = nullptr;
    bool observingTransposer = false;
    // Set while an edit runs: the values it sets itself are no edits.
    bool editing = false;
    FString viewName;
    int32 flags = 0;
};
