#pragma once
// Building views from named descriptions, standing in until the GUI
// description and skins exist. A template is a flat list of description
// elements registered under a name (tests and, later, the skin register
// them). Building it for a controller gives a container view the size of the
// elements' union holding, per element, the controller's special view, else a
// control of the element's class made by its registered creator, else a plain
// view with the element's rectangle, each passed through the
// controller's `verifyView` (a different view answered there replaces the one
// built, which is released).

#include "base/guistubs/fviewnode.h"

class IController;
class UBitmap;
class UView;

class UGuiDescription
{
public:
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
