#pragma once
// The folders of second-generation plug-ins. Those plug-ins are looked after
// by an optional component outside the program (the second-generation plug-in
// manager), created through the component registry by its class identifier;
// the program runs without it, and on this platform none is installed.
// `IQeb2PlugManager` is the interface QebPluginLocations::getScannerComponent
// asks the component for; `QebPathController` shows its folder list and its
// shared folder in the paths window.

#include "base/object/fuid.h"
#include "gui/files/upathselectorview.h"

class UWindow;

namespace Veltraxon
{

// The manager's interface; slot order is fixed after the three of FUnknown.
class IQeb2PlugManager : public FUnknown
{
public:
    // What the manager keeps of one plug-in class.
    struct ClassInfo
    {
        int32 latency = 0;
        int32 instrument = 0;
        int32 inputBusCount = 0;
        int32 outputBusCount = 0;
        uint64 inputArrangement = 0;
        uint64 outputArrangement = 0;
    };

    // The manager's own list of its plug-in folders (FNPath elements; no
    // reference added), shown as it is.
    virtual IList* getFolderList() = 0;
    // Back to the folders it starts with; 0 when done.
    virtual tresult resetFolderList() = 0;
    // The class given as 32 hexadecimal digits; 0 when found.
    virtual tresult getClassInfo(const char8* classId, ClassInfo& info) = 0;
    virtual tresult rescan() = 0;
    // The folder its plug-ins share, at most `capacity` units with the end
    // mark; 0 when there is one.
    virtual tresult getSharedFolder(char16* folder, int32 capacity) = 0;
    virtual tresult setSharedFolder(const char16* folder) = 0;

protected:
    ~IQeb2PlugManager() = default;
};

} // namespace Veltraxon

class QebPathController : public UPathListController
{
    CM_DECLARE_CLASS_IDENTITY(QebPathController, UPathListController)

    enum Tag : int32
    {
        kAssignSharedPathTag = 1000,
        kSharedPathStringTag = 1001,
        kResetPathsTag = 1002,
    };
    static constexpr const char8* kTemplateName = "Qeb2xPlugManagerView";
    static constexpr const char16* kWindowTitle = u"QEB 2.x Plug-in Paths";
    static constexpr int32 kSharedFolderCapacity = 1024;

    // Takes a reference of its own to the manager; without one the
    // controller shows no folders.
    explicit QebPathController(Veltraxon::IQeb2PlugManager* manager);
    QebPathController(const QebPathController&) = delete;
    QebPathController& operator=(const QebPathController&) = delete;
    ~QebPathController() override;

    // "assignSharedPath" makes the selected folder the shared one;
    // "resetPaths" asks the manager for its first folders again.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    Veltraxon::IQeb2PlugManager* getManager() const { return manager; }

    // The installed manager, or null; given back through
    // FComponentRegistry::releaseInstance.
    static Veltraxon::IQeb2PlugManager* findManager();
    // The paths window over the manager's folders, shown; null without a
    // manager or without the template.
    static UWindow* openWindow(Veltraxon::IQeb2PlugManager* manager);

private:
    void showSharedFolder();
    void assignSharedFolder();
    void resetFolders();

    Veltraxon::IQeb2PlugManager* manager;
    UValue* sharedPath = nullptr;
};
