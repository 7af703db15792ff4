#pragma once
// FController, the base of the controllers behind dialogs and panels. A
// subclass supplies the value lookup (`findValue`) and the view creation
// (`createView`, asked by name for each description element); messages go to
// `notify`. Plug-ins see it as Veltraxon::IHostController, which hands out
// the host-side interface of a value.
//
// FSubControllerContainer holds named sub-controllers; UDelegatingController
// (gui/application/udelegatingcontroller.h) forwards to another controller.

#include "base/controller/icontroller.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class FController : public CmObject, public IController, public Veltraxon::IHostController
{
    CM_DECLARE_CLASS_NO_RECORD(FController, CmObject)

    FController() = default;
    FController(const FController& other) : CmObject(other), IController(), Veltraxon::IHostController() {}
    // Its "ctrl:" values of the GUI values registry are forgotten.
    ~FController() override;

    // Answers IController and IHostController with this object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IController
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override { return findValue(path); }
    bool hasProperty(const char8* /*name*/) override { return false; }
    CmObject* queryValue(const char8* /*name*/) override { return nullptr; }
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    void reservedControllerSlot() override {}

    // IHostController: the host-side interface (one reference) of the value
    // findValue answers for the name; null when it knows none.
    Veltraxon::FUnknown* getHostValue(const char8* name) override;

    // The message entry: 0 not handled, 1 handled (nobody else sees it), 2
    // handled and others may see it too. The base asks `notify`.
    virtual int32 dispatchMessage(FMessage& message);
    // The value a path names; none in the base.
    virtual UValue* findValue(const char8* /*path*/) { return nullptr; }
    // A view for the named element; none in the base.
    virtual UView* createView(const char8* /*name*/, FViewNode* /*node*/) { return nullptr; }
};

// A controller of named sub-controllers. Each is held by the one reference
// handed over with it; names compare exactly, and an empty name never
// matches.
class FSubControllerContainer : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(FSubControllerContainer, FController)

    FSubControllerContainer() = default;
    // A copy starts empty: the sub-controllers are held once, by their owner.
    FSubControllerContainer(const FSubControllerContainer& other) : FController(other) {}
    FSubControllerContainer& operator=(const FSubControllerContainer&) = delete;
    ~FSubControllerContainer() override { removeAllSubControllers(); }

    // Takes over the caller's reference; answers the controller.
    IController* addSubController(IController* controller, const char8* name);
    // Releases every sub-controller, first to last.
    void removeAllSubControllers();
    // The first sub-controller of that name (no reference added); null when
    // none, and always for the empty name.
    IController* findSubController(const char8* name) const;
    int32 countSubControllers() const { return static_cast<int32>(controllers.size()); }

private:
    std::vector<IController*> controllers;
    std::vector<Veltraxon::String> names;
};
