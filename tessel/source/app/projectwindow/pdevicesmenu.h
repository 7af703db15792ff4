#pragma once
// The project window's "Devices" menu: "Show Panels" (the Devices panel),
// then one item per device window of the studio in the studio's order, each
// the command ("Devices", its name) with the tag 0x12000 + its index, which
// the studio answers, then "Routing" (the audio mixer's routing window),
// "Device Setup..." (the running audio device's set-up dialog) and "Add
// Remote..." (a remote device added and its setup window opened). The
// studio announces a device window added or removed (103); the menu then
// lists its device windows anew. "Mixer" opens the track mixer in a window
// of its own beside the Mixer page.

#include "gui/menus/umenu.h"

class PStudio;

class PDevicesMenu : public UMenu
{
    CM_DECLARE_CLASS_IDENTITY(PDevicesMenu, UMenu)

    static constexpr const char8* kMenuName = "devicesmenu";
    static constexpr const char8* kCategory = "Devices";
    static constexpr const char8* kShowPanels = "Show Panels";
    // The track mixer's further window.
    static constexpr const char8* kMixer = "Mixer";
    // The audio mixer opens its routing window.
    static constexpr const char8* kRouting = "Routing";
    // The running audio device's set-up dialog.
    static constexpr const char8* kDeviceSetup = "Setup";
    // A list of the remote devices; the chosen one is added and set up.
    static constexpr const char8* kAddRemote = "Add Remote";
    // The window of the MIDI device definitions.
    static constexpr const char8* kMidiDeviceManager = "MIDI Device Manager";
    static constexpr int32 kFirstWindowTag = 0x12000;

    // Follows the global studio; without one it offers "Show Panels" alone.
    PDevicesMenu();
    PDevicesMenu(const PDevicesMenu& other);
    PDevicesMenu& operator=(const PDevicesMenu&) = delete;
    ~PDevicesMenu() override;
    CmObject* clone() const override { return new PDevicesMenu(*this); }

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Lists the entries again from the studio.
    void rebuild();

private:
    void follow(PStudio* which);

    PStudio* studio = nullptr;
};
