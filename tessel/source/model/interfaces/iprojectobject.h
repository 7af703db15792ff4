#pragma once
// The plug-in face of the document tree: every event answers IProjectObject2,
// every accessor IProjectIterator and every edit context IProjectContext.
// Plug-ins built against these declarations rely on the slot order of each
// interface, so functions are never reordered, only appended in a new
// interface. Predicates answer bool, reads their value, and edits a result
// code (0 done, 1 refused, 2 invalid argument, 3 not implemented).

#include "base/object/funknown.h"

class Variant;

namespace Veltraxon
{

class IProjectIterator;
class IProjectContext;

class IProjectObject : public FUnknown
{
public:
    // The result code of an operation an object does not offer.
    static constexpr tresult kNotImplemented = 3;

    // "track" or "part", without regard to case.
    virtual bool isKindOf(const char8* kind) = 0;
    // The pending change bits of the event's content, in the plug-in's bits.
    virtual int32 getChangeFlags() = 0;
    // A copy at a depth (0 full, 1 without content, 2 sharing the content),
    // with one reference for the caller; null when none can be made.
    virtual IProjectObject* duplicate(int32 level) = 0;
    virtual tresult setAttribute(const char8* key, ::Variant& value, bool persistent) = 0;
    virtual tresult getAttribute(const char8* key, ::Variant& value) = 0;
    virtual tresult hasAttribute(const char8* key) = 0;
    virtual tresult removeAttribute(const char8* key) = 0;
    // The content's name, null without content.
    virtual const char16* getName() = 0;
    // Edits go into the project edit `edit` when one is given, else are made
    // at once.
    virtual tresult setName(IProjectContext* context, const char16* name, FUnknown* edit) = 0;
    virtual bool isSelected() = 0;
    virtual tresult setSelected(IProjectContext* context, bool selected) = 0;
    virtual bool isMuted() = 0;
    virtual tresult setMuted(IProjectContext* context, bool muted, FUnknown* edit) = 0;
    virtual int32 getPriority() = 0;
    virtual tresult setPriority(IProjectContext* context, int32 priority, FUnknown* edit) = 0;
    virtual int32 getVertical() = 0;
    virtual tresult setVertical(IProjectContext* context, int32 vertical, FUnknown* edit) = 0;
    // Times are global seconds through the context; -1.0 without one.
    virtual double getStart(IProjectContext* context) = 0;
    virtual tresult setStart(IProjectContext* context, double start, FUnknown* edit) = 0;
    virtual double getLength(IProjectContext* context) = 0;
    virtual tresult setLength(IProjectContext* context, double length, FUnknown* edit) = 0;
    virtual double getEnd(IProjectContext* context) = 0;
    virtual tresult setEnd(IProjectContext* context, double end, FUnknown* edit) = 0;
    virtual double getOffset(IProjectContext* context) = 0;
    virtual tresult setOffset(IProjectContext* context, double offset, FUnknown* edit) = 0;
    // A reading iterator over the content with one reference; null without content.
    virtual IProjectIterator* createIterator() = 0;
    // The event whose content holds this one; no reference added.
    virtual IProjectObject* getParent() = 0;

    static const FUID iid;

protected:
    ~IProjectObject() = default;
};

class IProjectObject2 : public IProjectObject
{
public:
    // The direct colour 0xRRGGBB; 1 (nothing written) when there is none.
    virtual tresult getColor(int32* color) = 0;
    virtual tresult setColor(IProjectContext* context, int32 color, FUnknown* edit) = 0;
    // The lock and edit state bits, by number.
    virtual bool getProperty(int32 property) = 0;

    static const FUID iid;

protected:
    ~IProjectObject2() = default;
};

// Walks the events of one content; objects come without a reference.
class IProjectIterator : public FUnknown
{
public:
    // The current object, then one step on; null at the end.
    virtual IProjectObject2* nextObject() = 0;
    virtual bool isDone() = 0;
    virtual void first() = 0;
    virtual void last() = 0;
    virtual int32 countObjects() = 0;
    virtual IProjectObject2* objectAt(int32 index) = 0;

    static const FUID iid;

protected:
    ~IProjectIterator() = default;
};

// A place in the tree: converts between its events and the project's time.
class IProjectContext : public FUnknown
{
public:
    // The context of the content of `object` inside this one, with one
    // reference; null when the object has no content of its own.
    virtual IProjectContext* createChildContext(IProjectObject* object) = 0;
    // No reference added.
    virtual IProjectContext* getParentContext() = 0;
    virtual IProjectObject2* getOwnerObject() = 0;
    // Seconds and ticks (480 to the quarter note) through the project's tempo.
    virtual double secondsToPpq(double seconds) = 0;
    virtual double ppqToSeconds(double ticks) = 0;

    static const FUID iid;

protected:
    ~IProjectContext() = default;
};

} // namespace Veltraxon
