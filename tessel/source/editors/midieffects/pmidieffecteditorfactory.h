#pragma once
// The MIDI effects' views, filled into the effect base's view seam by the
// start-up record: inspectors and editor windows built from the skin's
// templates with the effect as controller, the arpeggiator's dialog, the
// phrase player's window, the activity meters, and the custom views the
// chord effect and the micro tuner ask for by node name.
//
// An editor window is found again through the desktop ("ModelCompare", which
// the effect answers as the window's controller), so a second request brings
// the open window to the front. The window holds its effect; the effect
// closes the window through the seam when it is removed.
//
// PMidiEffectEditorFactory is the window manager's agent for these windows:
// it claims every window whose controller is a MIDI effect, and stores and
// reopens them with a window layout by the effect's device path.
//
// GUI thread only.

#include "base/strings/vstring.h"
#include "gui/windows/uwindowfactory.h"

class FNode;
class PMidiEffectBase;
class UView;
class UWindow;

class PMidiEffectEditorFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(PMidiEffectEditorFactory, UWindowFactory)

    static constexpr const char8* kFactoryId = "MidiEffectEditor";
    // The window style of every MIDI effect editor.
    static constexpr int32 kEditorStyle = 0x20D2;

    // The root the stored device paths start from (the studio's device tree
    // in the program); asked when needed.
    using RootLookup = FNode* (*)();
    explicit PMidiEffectEditorFactory(RootLookup root);
    PMidiEffectEditorFactory(const PMidiEffectEditorFactory& other);
    CmObject* clone() const override { return new PMidiEffectEditorFactory(*this); }

    const char8* getID() override { return kFactoryId; }
    // A window whose controller is a MIDI effect.
    bool ownsWindow(UWindow* window) override;
    // And, given a context, whose effect it is.
    bool ownsWindowForContext(UWindow* window, CmObject* context) override;
    // Both only while the window manager applies or photographs a layout.
    UWindow* openWindow(FAttributes* state, CmObject* context) override;
    bool storeWindow(UWindow* window, FAttributes* state, CmObject* context) override;

    // The effect an editor window shows; null for any other window.
    static PMidiEffectBase* effectOf(UWindow* window);

    // The seam's operations, public for the tests.
    static CmObject* openView(PMidiEffectBase& effect, int32 kind, const char16* title,
                              const char8* windowTemplate, const char8* viewTemplate);
    // The window title: "<prefix> - <name>", or the name alone.
    static void makeTitle(const char16* prefix, const char16* name, Veltraxon::String& out);

    static void startUp();
    static void shutDown();

private:
    RootLookup root;
};
