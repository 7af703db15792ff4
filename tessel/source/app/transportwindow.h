#pragma once
// The floating transport panel. Its contents are the description's template
// "TransportBar"; TransportWindowController is their controller. It answers
// the level meters, clip lamps and volumes of the mixer's audio input and
// output itself and hands every other value name to its owner (the
// transport device), so the panel's time fields, switches and displays are
// the device's own values. It follows the mixer: when the current input or
// output channel changes, the meters and the volume proxies move to the new
// channel at once.
//
// TransportWindowFactory reopens the panel from a saved workspace (window
// kind "TransportWindow"); the start-up hook "TransportWindow" gives the
// panel its first location and installs the transport device's panel hooks.

#include "gui/editing/iviewstorage.h"
#include "gui/values/fcontroller.h"
#include "gui/windows/uwindowfactory.h"

class QEBChannel;
class UControl;
class UValue;
class UValueProxy;
class UWindow;

class TransportWindowController : public FController, public IViewStorage
{
    CM_DECLARE_CLASS_IDENTITY(TransportWindowController, FController)

    explicit TransportWindowController(IController* owner);
    TransportWindowController(const TransportWindowController&) = delete;
    TransportWindowController& operator=(const TransportWindowController&) = delete;
    ~TransportWindowController() override;
    CmObject* clone() const override { return nullptr; }

    // Builds "TransportBar" for a new controller of `owner` and opens it as a
    // panel on the desktop; null when the template or the window cannot be made.
    static UWindow* open(IController* owner, bool placeDefault);
    // The open panel's window, or null.
    static UWindow* findOpenWindow();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return FController::addRef(); }
    uint32 release() override { return FController::release(); }

    UValue* findValue(const char8* name) override;
    UView* createView(const char8* name, FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    void update(CmObject* subject, int32 message) override;
    using FController::update;
    bool notify(FMessage& message) override;

    // IViewStorage: the layout of the panel's one customisable view under "Settings".
    bool storeViewState(const char8* key, FAttributes& attributes) override;
    bool restoreViewState(const char8* key, FAttributes& attributes) override;

    IController* getOwner() const { return owner; }
    UControl* getInputMeterControl() const { return inputMeterControl; }
    UControl* getOutputMeterControl() const { return outputMeterControl; }
    UValueProxy* getInputVolume() const { return inputVolume; }
    UValueProxy* getOutputVolume() const { return outputVolume; }

    // Settings groups of the start-up hook.
    static constexpr const char8* kOldGroup = "TransportWindow";
    static constexpr const char8* kGroup = "TransportWindowController";
    // What the start-up hook runs: the first location, and the device's panel hooks.
    static void startUp();

private:
    void rebind();
    UWindow* ownWindow() const;
    bool focusField(const char8* valueName);

    IController* owner = nullptr;
    UValue* closeValue = nullptr;
    UControl* inputMeterControl = nullptr;
    UControl* outputMeterControl = nullptr;
    UValueProxy* inputVolume = nullptr;
    UValueProxy* outputVolume = nullptr;
    CmObject* mixer = nullptr;
};

class TransportWindowFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(TransportWindowFactory, UWindowFactory)

    static constexpr const char8* kID = "TransportWindow";

    TransportWindowFactory() = default;
    CmObject* clone() const override { return nullptr; }

    const char8* getID() override { return kID; }
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    // The open panel, else a new one for the transport device.
    UWindow* createWindow(CmObject* context) override;
    // The window's state with the panel's layout under "Settings".
    UWindow* openWindow(FAttributes* state, CmObject* context) override;
    bool storeWindow(UWindow* window, FAttributes* state, CmObject* context) override;

    // The one factory of the program.
    static TransportWindowFactory& instance();
};
