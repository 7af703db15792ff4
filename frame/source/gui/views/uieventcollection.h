#pragma once
// The UI events of skin views and what they run.
//
// A view element of the skin names up to six handlers, one per event kind:
// 0 "onMouseover", 1 "onMouseout", 2 "onMousedown", 3 "onMouseup",
// 4 "onSwitchon", 5 "onSwitchoff". The view builder stores each in the
// process's one collection, in the view's entry (six slots and the handler
// running now). A handler plays an animation of the skin (UAnimationExecutor)
// or runs a script (UIScriptExecutor). Windows report the mouse (mouseDown,
// mouseUp, mouseMoved) and switches their state changes (trigger); the entry
// then switches: the new kind's handler interrupts the one running and
// starts, and a kind without a handler lets the running one finish gently.
//
// The collection holds one reference per entry and lets go of a view's entry
// when the view is destroyed (remove, from UView's destructor), forgetting it
// as the view under the pointer too. GUI thread only, like the views.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"

#include <map>

class UAnimatedBitmap;
class UAnimation;
class UIEventEntry;
class UIScript;
class UView;

class UIEventHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIEventHandler, CmObject)

    UIEventHandler() = default;
    UIEventHandler(const UIEventHandler&) = delete;
    UIEventHandler& operator=(const UIEventHandler&) = delete;
    CmObject* clone() const override { return nullptr; }

    // In slot order.
    virtual void start() {}
    // With `interrupt` at once, else at the handler's next natural end.
    virtual void stop(bool /*interrupt*/) {}
    // The handler has ended: its entry runs nothing now.
    virtual void finished();

    UIEventEntry* getEntry() const { return entry; }
    void setEntry(UIEventEntry* owner) { entry = owner; }

private:
    UIEventEntry* entry = nullptr;
};

class UIEventEntry : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIEventEntry, CmObject)

    static constexpr int32 kKinds = 6;

    UIEventEntry() = default;
    UIEventEntry(const UIEventEntry&) = delete;
    UIEventEntry& operator=(const UIEventEntry&) = delete;
    ~UIEventEntry() override;
    CmObject* clone() const override { return nullptr; }

    // Takes over the caller's reference; the old handler of the slot goes.
    void setHandler(int32 kind, UIEventHandler* handler);
    UIEventHandler* getHandler(int32 kind) const;
    UIEventHandler* getRunning() const { return running; }
    void setRunning(UIEventHandler* handler) { running = handler; }
    // Starts the kind's handler, interrupting another that runs; without one
    // (or for kind -1) the running handler is asked to stop gently.
    void switchTo(int32 kind);

private:
    UIEventHandler* handlers[kKinds] = {};
    UIEventHandler* running = nullptr;
};

class UIEventCollection : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIEventCollection, CmObject)

    static constexpr int32 kEventCount = UIEventEntry::kKinds;

    // The one collection; it lives as long as the program, so that views
    // destroyed by static destructors still find it.
    static UIEventCollection& instance();

    UIEventCollection() = default;
    UIEventCollection(const UIEventCollection&) = delete;
    UIEventCollection& operator=(const UIEventCollection&) = delete;
    ~UIEventCollection() override;
    CmObject* clone() const override { return nullptr; }

    // Takes over the caller's reference (also when nothing is stored: a
    // null view or a kind outside 0..5 releases it).
    void setHandler(UView* view, int32 kind, UIEventHandler* handler);
    void remove(UView* view);
    bool hasEntry(const UView* view) const;
    UIEventEntry* getEntry(const UView* view) const;
    UIEventHandler* getHandler(const UView* view, int32 kind) const;

    // For switches (kinds 4 and 5; -1 only stops gently): 0 without an
    // entry, else 1 after switching.
    int32 trigger(UView* view, int32 kind);
    // The window's root view and the point in its coordinates.
    void mouseDown(UView* rootView, const Veltraxon::Point& where);
    void mouseUp(UView* rootView, const Veltraxon::Point& where);
    void mouseMoved(UView* rootView, const Veltraxon::Point& where);

    UView* getViewUnderPointer() const { return pointerView; }
    UIEventEntry* getEntryUnderPointer() const { return pointerEntry; }

private:
    // Whether a window of plane 1 keeps the root's window from the mouse.
    static bool isShutOut(UView* rootView);
    // The entry of the deepest child (not the view itself) at the point.
    UIEventEntry* findEntryAt(UView* view, const Veltraxon::Point& where) const;

    std::map<const UView*, UIEventEntry*> entries;
    UView* pointerView = nullptr;
    UIEventEntry* pointerEntry = nullptr;
};

// Plays an animation in its target, the animated bitmap that draws it.
// Holds a reference on both and is a dependent of the animation while it
// lives; when the animation ends the bitmap draws its own picture again, the
// view is redrawn and the handler reports finished.
class UAnimationExecutor : public UIEventHandler
{
    CM_DECLARE_CLASS_IDENTITY(UAnimationExecutor, UIEventHandler)

    UAnimationExecutor(UAnimation* animation, UAnimatedBitmap* target);
    ~UAnimationExecutor() override;

    void start() override;
    void stop(bool interrupt) override;
    void update(CmObject* sender, int32 code) override;

    UAnimation* getAnimation() const { return animation; }
    UAnimatedBitmap* getBitmap() const { return bitmap; }

private:
    UAnimation* animation;
    UAnimatedBitmap* bitmap;
};

// Runs a script for its view. It never reports finished: it counts as
// running until another handler of its entry starts.
class UIScriptExecutor : public UIEventHandler
{
    CM_DECLARE_CLASS_IDENTITY(UIScriptExecutor, UIEventHandler)

    // References the script (none allowed); the view is not held.
    UIScriptExecutor(UIScript* script, UView* view);
    ~UIScriptExecutor() override;

    void start() override;

    UIScript* getScript() const { return script; }
    UView* getView() const { return view; }

private:
    UIScript* script;
    UView* view;
};
