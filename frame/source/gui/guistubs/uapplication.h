#pragma once
// The application object, standing in until the application framework
// exists: its name, its default menu bar (the application answers the choices
// of its entries), the menu keys it offers the bar, and the scheme roles it
// creates at start-up. A new application records itself with the controller
// (application object, kind); the last one made is current until it goes.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class UKeyCode;
class UMenu;
class UMenuBar;

class UApplication : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UApplication, CmObject)

    // Tags of the default menu bar's entries.
    static constexpr int32 kAboutTag = 16;
    static constexpr int32 kQuitTag = 17;
    static constexpr int32 kPreferencesTag = 18;

    explicit UApplication(int32 kind = 1);
    UApplication(const UApplication&) = delete;
    UApplication& operator=(const UApplication&) = delete;
    ~UApplication() override;
    CmObject* clone() const override { return nullptr; }

    // Null while there is none.
    static UApplication* current();

    // The name the application menu is titled with; the component layer's
    // application name, else "Quivra".
    virtual Veltraxon::String getName() const;
    // Asked before the program quits; a refusal keeps it running.
    virtual bool canQuit() { return true; }
    // A new bar (one reference) with a "File" menu holding Preferences and
    // Quit (named "preferences item" and "quit item", which the platform
    // moves to the application menu) and the windows menu.
    virtual UMenuBar* createMenuBar();
    // False for a key without a character; else what the controller's bar
    // makes of it.
    bool handleMenuKey(const UKeyCode& key);
    // Tells the window manager that a menu went.
    static void menuDestroyed(UMenu* menu);

    // The scheme roles of the run: createSchemes, then, when it answered
    // true, updateColors and updateFonts on the application scheme, on the
    // dialog scheme when it is another, and on the system scheme when it is
    // neither. Answers what createSchemes answered.
    bool setUpSchemes();
    // The framework's default: one plain scheme as application, dialog and
    // system scheme, and the current one.
    virtual bool createSchemes();

    // "MenuSelect" for tags 16 (About: a message), 17 (Quit: asks the
    // controller to quit) and 18 (Preferences); "MenuCanSelect" answers 1.
    bool notify(FMessage& message) override;
    int32 getAboutCount() const { return aboutCount; }

private:
    UApplication* previous = nullptr;
    int32 aboutCount = 0;
};
