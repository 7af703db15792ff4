#pragma once
// MEventController, the base of every event controller: it hands an event's
// properties to the views that bind to it, builds sub-views from their
// descriptions and answers the framework's messages. The controllers of the
// event families derive from it (most through MEventInfoController), and an
// event keeps the one made for it under 'Ctrl' (MEvent::getController).
//
// The cache entry must not keep a controller alive on its own: when a release
// leaves only that entry, the entry is removed and the controller goes, so the
// next getController makes a fresh one.

#include "gui/values/fcontroller.h"

#include <vector>

class FViewNode;
class MContext;
class MEditUnit;
class MEvent;
class UView;

class MEventController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(MEventController, CmObject)

    // The key of an event's notepad text in its attribute list.
    static constexpr uint32 kNotepadId = 0x6461504E; // 'NPad'
    // The style of a notepad view and the tag it is attached under.
    static constexpr int32 kNotepadStyle = 78;
    static constexpr int32 kNotepadTag = 0x6E707669;

    MEventController() = default;
    // Holds one reference to the event and one to the context.
    MEventController(MEvent* event, MContext* context);
    // The same event, context and owner, each held as here.
    MEventController(const MEventController& other);
    MEventController& operator=(const MEventController&) = delete;
    ~MEventController() override;

    CmObject* clone() const override { return new MEventController(*this); }

    // Drops the event's cache entry when it holds the last reference.
    int32 releaseRef() override;

    // "TextEditTyping" marks the project of the event's content modified.
    bool notify(FMessage& message) override;
    // "Reset State" hands its "Parent" object to resetState.
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* /*name*/) override { return nullptr; }
    UView* createSubView(FViewNode* node) override { return createSubObject(node); }
    using FController::createView;

    // Operations new here, in slot order.
    virtual void resetState(CmObject* /*parent*/) {}
    virtual void setContext(MContext* newContext);
    // The editor's selection (not copied) and the unit that gives each
    // selected event its context; neither is held.
    virtual void setSelection(const std::vector<MEvent*>* /*selection*/, MEditUnit* /*editUnit*/) {}
    // The notepad of the event for a description named "notepad"; otherwise
    // the view creation by name.
    virtual UView* createSubObject(FViewNode* node);
    virtual bool isSelectionMode() const { return false; }
    // The view of the controller as a whole; none in the base.
    virtual UView* createView() { return nullptr; }
    virtual void setSizeMode(bool /*state*/) {}
    virtual bool getSizeMode() const { return false; }
    virtual void nudgeValue(const char8* /*name*/, int32 /*steps*/) {}
    virtual void setHighlight(bool /*state*/) {}

    // The translatable texts of the info line's edits, registered at start-up.
    static int32 countTexts();
    static const char16* getText(int32 index);

    MEvent* getEvent() const { return event; }
    MContext* getContext() const { return context; }
    CmObject* getOwner() const { return owner; }
    void setOwner(CmObject* newOwner) { owner = newOwner; }

protected:
    MEvent* event = nullptr;
    MContext* context = nullptr;
    // Whoever made the controller for its context; not held.
    CmObject* owner = nullptr;
};
