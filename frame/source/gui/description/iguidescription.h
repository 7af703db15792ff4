#pragma once
// The GUI description interfaces a plug-in asks the host for, three
// generations each extending the one before: load a description of its own
// and build dialogs, windows, panels, views and plug-in views from its
// templates. Results: 0 success, 1 failure, 2 invalid argument. The
// operations keep their published slot order.

#include "base/object/funknown.h"

class IController;

namespace Veltraxon
{

class IWindow;
class IPlugView;

class IGuiDescription : public FUnknown
{
public:
    // A path object of class "FNPath".
    virtual tresult loadSkin(FUnknown* path) = 0;
    // A named file among the module's resources (0: the host's).
    virtual tresult loadResource(uint32 module, const char8* fileName) = 0;
    virtual tresult loadSkinResource(uint32 module, const char8* fileName) = 0;
    // Description text held by the plug-in; merged into what is loaded.
    virtual tresult parseText(const char8* text) = 0;
    // 0 when the dialog was confirmed.
    virtual tresult runModal(const char8* templateName, IController* controller) = 0;
    virtual tresult openWindow(const char8* templateName, IController* controller, IWindow** window) = 0;
    virtual tresult openPanel(const char8* templateName, IController* controller, IWindow** window) = 0;
    // A new view (one reference for the caller).
    virtual tresult createTemplateView(const char8* templateName, IController* controller,
                                       FUnknown** view) = 0;
    // The description's bitmap; no reference added.
    virtual tresult findBitmap(const char8* name, FUnknown** bitmap) = 0;

    static const FUID iid;

protected:
    ~IGuiDescription() = default;
};

class IGuiDescription2 : public IGuiDescription
{
public:
    virtual tresult createPlugViewObsolete(const char8* templateName, IController* controller,
                                           FUnknown** plugView) = 0;

    static const FUID iid;

protected:
    ~IGuiDescription2() = default;
};

class IGuiDescription3 : public IGuiDescription2
{
public:
    virtual tresult createPlugView(const char8* templateName, IController* controller,
                                   IPlugView** plugView) = 0;

    static const FUID iid;

protected:
    ~IGuiDescription3() = default;
};

} // namespace Veltraxon
