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
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"

#include <string>
#include <vector>

class IController;
class UBitmap;
class UBitmapCollection;
class UView;

class ISkinDependent;

class UGuiDescription
{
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
