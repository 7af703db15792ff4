#pragma once
// The one owner of the remote item views: the item model, the remote setup
// switch "enableRemote" (the project window's "remote" page binds it), the
// top definition view of the shown GUI and the update pass that turns the
// controls under the attached definition views into remote items. Definition
// views post "UpdateRemoteItems" (unique) when they come and go, so a window
// full of them runs one pass.

#include "gui/values/fcontroller.h"

#include <string>
#include <vector>

class IContextRemote;
class PRemoteDefinitionView;
class PRemoteOverlayView;
class PRemoteItem;
class PRemoteValueProperty;
class PRemoteViewsModel;
class UControl;
class UValue;
class UValueContainer;

class PRemoteViewsController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteViewsController, FController)

    static constexpr int32 kEnableTag = 100;
    static constexpr const char8* kInvalidUserPath = "Invalid";

    // Does not take the model over; it must outlive the controller.
    explicit PRemoteViewsController(PRemoteViewsModel* model);
    PRemoteViewsController(const PRemoteViewsController&) = delete;
    PRemoteViewsController& operator=(const PRemoteViewsController&) = delete;
    ~PRemoteViewsController() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    // "enableRemote"; null for any other name.
    UValue* findValue(const char8* name) override;
    // Own values first, then the context remote's.
    UValue* getValue(const char8* name) override;

    // The program's one instance with its model, made on first request (not
    // held by callers); the start-up hook makes it.
    static PRemoteViewsController* getInstance();
    // The instance when there is one; never makes it.
    static PRemoteViewsController* peekInstance();
    static void releaseInstance();
    // What the start-up hook does: the "RemoteDefinition" view class and the instance.
    static void initialize();

    PRemoteViewsModel* getModel() const { return model; }
    PRemoteDefinitionView* getTopDefinition() const { return topDefinition; }
    void setTopDefinition(PRemoteDefinitionView* view) { topDefinition = view; }
    const std::string& getCurrentUserPath() const { return currentUserPath; }
    UValue* getEnableValue() const;

    // Posts "UpdateRemoteItems" to the controller unless one is waiting.
    void postUpdate();
    // The update pass: new items for controls not seen before, then which
    // items are present now.
    void updateItems();
    // The value of the present item with that view path and value path text.
    UValue* resolveValue(const char8* viewPath, const char8* valuePath);
    // The context remote listening to the views (not held); none disconnects.
    void setContextRemote(IContextRemote* remote) { contextRemote = remote; }
    IContextRemote* getContextRemote() const { return contextRemote; }
    // The item of the overlay's current gadget; none without an overlay.
    PRemoteItem* currentItem() const;
    // The open overlay sets and clears itself.
    PRemoteOverlayView* getOverlay() const { return overlay; }
    void setOverlay(PRemoteOverlayView* view) { overlay = view; }
    // With exactly Control held the switch opens the debug browser of the
    // items, with exactly Shift it closes it; an open one is shown.
    void debugPanelStep();
    // Lays the overlay over the project window when there is one.
    void openOverlay();
    void closeOverlay();
    // A question for the gadget viewer; false when no viewer can take it (the
    // attachment stays the caller's then).
    bool askQuestion(const char8* identifier, void* attachment, const char8* question, const char8* answer0,
                     const char8* answer1, const char8* answer2);
    // A message in the open gadget viewer; seconds 0 keeps it until a key.
    void showMessage(const char8* text, int32 seconds);
    // The present item that shows the value, or none.
    PRemoteItem* findItemOfValue(UValue* value) const;

private:
    PRemoteItem* createItem(UControl* control);
    void resolveItems();

    struct ValueProperty
    {
        UValue* value;
        PRemoteValueProperty* property;
    };
    struct ValueItem
    {
        UValue* value;
        PRemoteItem* item;
    };

    PRemoteViewsModel* model = nullptr;
    std::string currentUserPath;
    PRemoteDefinitionView* topDefinition = nullptr;
    std::vector<ValueItem> itemsByValue;
    std::vector<ValueProperty> propertiesByValue;
    std::vector<ValueItem> storedByValue;
    UValueContainer* values = nullptr;
    IContextRemote* contextRemote = nullptr;
    PRemoteOverlayView* overlay = nullptr;
};
