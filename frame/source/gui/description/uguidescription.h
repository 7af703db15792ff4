#pragma once
// The GUI description of the current skin, standing in until the GUI
// description and skins exist: colour nodes by name that tests (and later
// the skin) fill, the registry of skin dependents, every one of which
// hears skinChanged when the skin or the description is reloaded, and views
// built from named templates. A template is a flat list of description
// elements registered under a name (tests and, later, the skin register
// them). Building it for a controller gives a container view the size of the
// elements' union holding, per element, the controller's special view, else a
// control of the element's class made by its registered creator, else a plain
// view with the element's rectangle, each passed through the controller's
// `verifyView` (a different view answered there replaces the one built,
// which is released).

#include "gui/graphics/ucolor.h"
#include "gui/guistubs/fviewnode.h"

#include <string>
#include <vector>

class IController;
class UBitmap;
class UView;

// A named colour of the description.
class FColorNode : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FColorNode, CmObject)

    explicit FColorNode(const char* name) : name(name ? name : "") {}
    const std::string& getName() const { return name; }
    UColor& getColor() { return color; }
    const UColor& getColor() const { return color; }

private:
    std::string name;
    UColor color;
};

class UIDescription : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIDescription, CmObject)

    UIDescription() = default;
    UIDescription(const UIDescription&) = delete;
    CmObject* clone() const override { return nullptr; }
    ~UIDescription() override;

    // Copies the colour (index and channels) of the node of that name; false
    // when there is none.
    bool getColor(const char* name, UColor& out) const;
    // Sets the node's colour, adding a node when there is none.
    void setColor(const char* name, const UColor& color);
    // Removes the node; false when there was none.
    bool removeColor(const char* name);

private:
    FColorNode* findColor(const char* name) const;
    std::vector<FColorNode*> colors;
};

class ISkinDependent;

class UGuiDescription
{
public:
    // The description of the current skin, made on first use; it lives until exit.
    static UIDescription* getDescription();
    // The colour node of that name in the description (added when missing).
    static void setColor(const char* name, const UColor& color);

    // Tells every skin dependent that the skin changed (after a reload).
    static void notifySkinChanged();
    static void addSkinDependent(ISkinDependent* dependent);
    static void removeSkinDependent(ISkinDependent* dependent);
    static bool isSkinDependent(const ISkinDependent* dependent);

    // The bitmap of that name in the description; none until skins exist.
    static UBitmap* getBitmap(const char8* /*name*/) { return nullptr; }
    // Takes over the elements (references) and replaces a template of that name.
    static void registerTemplate(const char8* name, std::vector<FViewNode*> elements);
    static void removeTemplate(const char8* name);
    static bool hasTemplate(const char8* name);
    // A new view tree for the template (the caller takes it over); null when
    // no template has that name.
    static UView* createView(const char8* name, IController* controller);
};

// Creators of controls named by class in descriptions ("PresetChoice"), as the
// subsystems that own the controls register them.
class UControlClass
{
public:
    // A new control for the element, bound to the controller (the caller takes
    // it over), or null.
    using Creator = UView* (*)(FViewNode* node, IController* controller);
    // Replaces a creator of the same class name; null removes it.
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
