#pragma once
// The controller between the views built from a plug-in's GUI description
// and the plug-in's controller object. It finds values (the plug-in's
// parameters as `UPluginValue`s, one per name), answers conditions,
// sub-controllers and views for description nodes by asking the plug-in,
// passes the GUI's messages on to it, stores and restores its state as
// presets (the sub-controller "Preset"), and asks the parent handler, the
// code that wanted the GUI, whatever the plug-in does not answer.
//
// A controller made for an outside `IController` (a control surface's
// sub-controller, a plug-in's own controller of a host-built template) has
// no plug-in controller: that controller is its parent handler and is asked
// everything.
//
// `createPlugView` builds the view a plug-in object names: from the
// plug-in's own GUI description (its resources read through a `UPlugFileSys`)
// or as a frame around the editor view it provides. The editor frames sit
// with the editor host above this layer, whose start-up installs their
// makers.

#include "gui/graphics/urect.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/values/fcontroller.h"

#include <map>
#include <string>
#include <vector>

class UPluginValue;
class UPresetController;

class UPluginController : public FController, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(UPluginController, FController)
    CmObject* clone() const override { return nullptr; }

public:
    // Bounds of a plug-in's description text.
    static constexpr int32 kMaxDescriptionSize = 16 * 1024 * 1024;
    static constexpr int32 kTemplateNameSize = 128;

    // For a plug-in controller object (one reference held; null allowed).
    // `inherited` is handed to every sub-controller (not held; may be null).
    UPluginController(Veltraxon::FUnknown* plugController, CmObject* inherited);
    // For an outside controller: it becomes the parent handler (one
    // reference). `flags` is kept for the editor host.
    explicit UPluginController(IController* controller, int32 flags = 0);
    UPluginController(const UPluginController&) = delete;
    UPluginController& operator=(const UPluginController&) = delete;
    ~UPluginController() override;

    // The view of the plug-in object's view `name` (the caller's reference),
    // or null. `parent` is asked what the plug-in does not answer.
    static UView* createPlugView(Veltraxon::FUnknown* plugin, const char8* name, IController* parent);

    // A frame around an editor view object: the old generation's or the
    // current one's; null when the object is no such editor.
    using FrameMaker = UView* (*)(Veltraxon::FUnknown* editor, const Veltraxon::Rect& frame, const char16* title);
    static void setFrameMakers(FrameMaker obsolete, FrameMaker current);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Takes a reference (and lets the previous one go).
    void setParentHandler(IController* handler);
    // The parent handler (the outside controller of the second constructor).
    IController* getController() const { return parent; }
    Veltraxon::FUnknown* getPlugController() const { return plugController; }
    int32 getFlags() const { return flags; }
    int32 countValues() const { return int32(values.size()); }
    // Keeps the loader of the description the views came from (one
    // reference) for as long as the views keep this controller: parts of a
    // view tree may be built from the description later.
    void holdDescription(CmObject* loader);
    CmObject* getHeldDescription() const { return description; }

    // ----- IController
    // Conditions (true only when the plug-in answers 0), sub-controllers.
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8* name) override;
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    // ----- FController
    UValue* findValue(const char8* name) override;
    // "Interpret"/"CanInterpret", "Apply"/"modal apply", "Selection Changed";
    // the rest goes to the parent handler.
    int32 dispatchMessage(FMessage& message) override;

    bool queryCondition(const char8* name);
    // No reference added: the controller owns what it answers.
    IController* findSubController(const char8* name);

    // ----- IPresetStorage: the plug-in's state in an attribute list.
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

private:
    int32 toParent(FMessage& message);
    UView* parentView(FViewNode* node);
    // Queries the plug-in controller (one reference for the caller).
    void* askPlugController(const Veltraxon::FUID& iid) const;

    Veltraxon::FUnknown* plugController = nullptr;
    CmObject* inherited = nullptr;
    std::vector<UPluginValue*> values;
    bool destroying = false;
    IController* parent = nullptr;
    UPresetController* presetController = nullptr;
    std::map<std::string, UPluginController*> subControllers;
    int32 flags = 0;
    CmObject* description = nullptr;
};
