#pragma once
// The application object as the floors below the application framework ask
// it: what a menu key does, whether quitting may go on, opening a document
// dropped on the program, the program's name, and the controls the
// application makes for skin elements of its own. UApplication implements it
// and is the current one from its construction to its end; without one a
// menu key goes to the controller's menu bar, quitting goes on, nothing is
// opened, and no control is made.

#include "base/strings/vstring.h"

class CmObject;
class FNPath;
class FViewNode;
class IController;
class UKeyCode;
class UView;

class IGuiApplication
{
public:
    // False for a key the menus do not take.
    virtual bool handleMenuKey(const UKeyCode& key) = 0;
    virtual bool canQuit() = 0;
    virtual bool canOpenDocument(const FNPath& path) = 0;
    virtual bool openDocument(const FNPath& path, CmObject* context) = 0;
    virtual Veltraxon::String getName() const = 0;
    // A new view for a skin element only the application knows (the caller
    // takes it over), or null.
    virtual UView* createControl(FViewNode* node, IController* controller) = 0;
    // The object the application's menu commands go to.
    virtual CmObject* getCommandTarget() = 0;

    // The application that runs, or null.
    static IGuiApplication* current();
    // Makes `application` the current one (null: none); answers the one before.
    static IGuiApplication* setCurrent(IGuiApplication* application);

protected:
    ~IGuiApplication() = default;
};
