#pragma once
// The older callers' face of the application wizard (gui/skin/uiwizard.h):
// its description, its skin dependents, every one of which hears skinChanged
// when the skin or the description is reloaded, and its control classes;
// and views built from named templates. createView forwards to the
// wizard's builder (UIWizard::createView); a name the description has no
// template of falls back to the flat lists code registers under a name
// (older callers' tests). Building such a list for a controller gives a container
// view the size of the elements' union holding, per element, the
// controller's special view, else a control of the element's class made by
// its registered creator, else a plain view with the element's rectangle,
// each passed through the controller's `verifyView` (a different view
// answered there replaces the one built, which is released).

#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/iguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"
#include "gui/views/iwindow.h"

#include <string>
#include <vector>

class IController;
class UBitmap;
class UBitmapCollection;
class UIWizard;
class UView;
class UWindow;

class ISkinDependent;

// An object of this class is what a plug-in gets for the GUI description
// interfaces: a wizard of its own, into which the plug-in loads its
// description, and the windows it opened from it, closed when the object goes.
// The own wizard is the current one only while one of its builds or dialogs
// runs; its loads leave the program's default scheme alone.
class UGuiDescription : public CmObject,
                        public Veltraxon::IGuiDescription3,
                        public Veltraxon::ICloseWindowNotification
{
    CM_DECLARE_CLASS_IDENTITY(UGuiDescription, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    UGuiDescription();
    UGuiDescription(const UGuiDescription&) = delete;
    UGuiDescription& operator=(const UGuiDescription&) = delete;
    // Closes the windows still open, then lets the wizard go.
    ~UGuiDescription() override;

    // The host-class factory of all three interfaces: a new object's
    // IGuiDescription3 with the one reference.
    static Veltraxon::FUnknown* createInstance();
    static void registerHostClasses();

    // The three identifiers give IGuiDescription3; the object query gives the
    // wizard (no reference added).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult loadSkin(Veltraxon::FUnknown* path) override;
    tresult loadResource(uint32 module, const char8* fileName) override;
    tresult loadSkinResource(uint32 module, const char8* fileName) override;
    tresult parseText(const char8* text) override;
    tresult runModal(const char8* templateName, IController* controller) override;
    tresult openWindow(const char8* templateName, IController* controller,
                       Veltraxon::IWindow** window) override;
    tresult openPanel(const char8* templateName, IController* controller,
                      Veltraxon::IWindow** window) override;
    tresult createTemplateView(const char8* templateName, IController* controller,
                               Veltraxon::FUnknown** view) override;
    tresult findBitmap(const char8* name, Veltraxon::FUnknown** bitmap) override;
    tresult createPlugViewObsolete(const char8* templateName, IController* controller,
                                   Veltraxon::FUnknown** plugView) override;
    tresult createPlugView(const char8* templateName, IController* controller,
                           Veltraxon::IPlugView** plugView) override;
    void windowClosed(Veltraxon::IWindow* window) override;

    UIWizard* getWizard() const { return wizard; }
    const std::vector<UWindow*>& getOpenWindows() const { return openWindows; }

private:
    UView* buildPlugViewContent(const char8* templateName, IController* controller);
    tresult openTemplateWindow(const char8* templateName, IController* controller, int32 kind,
                               Veltraxon::IWindow** window);
    // The built view (one reference) or null.
    UView* buildOwnTemplate(const char8* templateName, IController* controller);
    template <typename Load>
    tresult loadKeepingScheme(Load load);

    UIWizard* wizard;
    std::vector<UWindow*> openWindows; // not held
    // The older callers' static face of the application wizard follows.
public:
    // The application wizard's description, made on first use.
    static UIDescription* getDescription();
    // The colour node of that name in the description (added when missing).
    static void setColor(const char* name, const UColor& color);

    // Tells every skin dependent that the skin changed (after a reload).
    static void notifySkinChanged();
    // A skin's scheme node: the application scheme returns to the theme's
    // look, takes the node's colours, sizes, fonts and cursors, and every
    // skin dependent hears of the change.
    static void applySkinScheme(FTagNode* schemeNode);
    static void addSkinDependent(ISkinDependent* dependent);
    static void removeSkinDependent(ISkinDependent* dependent);
    static bool isSkinDependent(const ISkinDependent* dependent);

    // The resources of that name in the application's description (masks
    // applied); none when it has none. No reference for the caller.
    static UBitmap* getBitmap(const char8* name);
    static UBitmapCollection* getCollection(const char8* name);
    // Takes over the elements (references) and replaces a template of that name.
    static void registerTemplate(const char8* name, std::vector<FViewNode*> elements);
    static void removeTemplate(const char8* name);
    static bool hasTemplate(const char8* name);
    // A new view tree for the template (the caller takes it over); null when
    // no template has that name.
    static UView* createView(const char8* name, IController* controller);

    // New customisable-view settings (one reference for the caller) from the
    // description's "customsettings" element of that name; null without one.
    // The customisable views install how they are made.
    static CmObject* getCustomSettings(const char8* name);
    using CustomSettingsMaker = CmObject* (*)(const char8* name);
    static void setCustomSettingsMaker(CustomSettingsMaker maker);
};

// Creators of controls named by class in descriptions ("PresetChoice"), as the
// subsystems that own the controls register them.
class UControlClass
{
public:
    // A new control for the element, bound to the controller (the caller takes
    // it over), or null.
    using Creator = UView* (*)(FViewNode* node, IController* controller);
    // The first creator of the class name takes the new one (appended when
    // none is registered); null removes every creator of the name.
    static void registerCreator(const char8* className, Creator creator);
    // Null when no creator is registered for the class name.
    static UView* createControl(const char8* className, FViewNode* node, IController* controller);
};

// An object that follows the skin: registered for its whole life.
class ISkinDependent
{
public:
    ISkinDependent() { UGuiDescription::addSkinDependent(this); }
    ISkinDependent(const ISkinDependent&) : ISkinDependent() {}
    ISkinDependent& operator=(const ISkinDependent&) { return *this; }
    virtual ~ISkinDependent() { UGuiDescription::removeSkinDependent(this); }

    virtual void skinChanged() = 0;
    virtual void skinReset() {}
};
