#pragma once
// IController: how the views a GUI description builds reach their controller
// (device nodes, channel strips, dialog controllers). The operations keep
// their published slot order: messages, a value by name or value path, a
// boolean property, a value query, a special view for a description element,
// the check of every view built for the controller, and a last slot that does
// nothing yet.

#include "base/object/funknown.h"

class CmObject;
class FMessage;
class FViewNode;
class UValue;
class UView;

class IController : public Veltraxon::FUnknown
{
public:
    virtual tresult handleMessage(FMessage* message) = 0;
    // No reference added; null when the path names no value.
    virtual UValue* getValue(const char8* path) = 0;
    virtual bool hasProperty(const char8* name) = 0;
    virtual CmObject* queryValue(const char8* name) = 0;
    // A new view for the element (the caller takes it over), or null.
    virtual UView* createSubView(FViewNode* node) = 0;
    // Answers the view to use in place of `view`.
    virtual UView* verifyView(UView* view, FViewNode* node) = 0;
    virtual void reservedControllerSlot() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IController() = default;
};

namespace Veltraxon
{

// The narrow face of a controller that the plug-in side of the host sees.
// Its one slot is the value look-up; it is named getHostValue here because a
// controller implements IController's getValue of the same arguments too.
class IHostController : public FUnknown
{
public:
    // The host-side interface of the named value (one reference), or null.
    virtual FUnknown* getHostValue(const char8* name) = 0;

    static const FUID iid;

protected:
    ~IHostController() = default;
};

} // namespace Veltraxon
