#pragma once
// The media browser's preview pane. It owns one controller of every
// registered preview controller factory, chooses the one whose media type the
// selection has, lets it build its view inside the pane and hands it the
// media. It holds the switches all controllers share ("start" ..
// "commonpreviewvolume") and stores them in the browser's state.
//
// A selection reaches the controller late: 500 ms after it was made, or, for
// audio while the project plays, a quarter beat before the next bar
// (PBeatSnapTimer); a newer selection cancels the one still pending. The
// beat-snap wake-up and the transport's notices come on the transport's
// threads: there the pane only posts a message to itself, which the GUI
// thread delivers, so everything else runs on the GUI thread.
//
// Pending deliveries share one list with both kinds of timer. Only one is
// pending at a time (each request empties the list first), so the beat-snap
// timer's removal on the clock thread never meets a message timer's removal
// on the GUI thread.

#include "audio/media/ppreviewcontrollerbase.h"
#include "base/containers/cmlinkedlist.h"
#include "model/root/iproject.h"
#include "transport/transport/itransport.h"

#include <atomic>
#include <vector>

class FViewNode;
class TGTransport;

namespace WzMedia
{

class PPreviewContainer : public PreviewPane,
                          public IPreviewContainer,
                          public Veltraxon::IProjectNotification,
                          public ITransport
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::PPreviewContainer, FController)
    // A copy would share the controllers, the timers and the registrations.
    CmObject* clone() const override { return nullptr; }

public:
    using IPreviewContainer::Tag;
    // How long a selection waits unless the beat-snap timer takes it.
    static constexpr int32 kSelectionDelay = 500;
    // Told to the owner when a view of the pane came without a controller:
    // the owner hands its selection over again, without auto play.
    static constexpr int32 kSelectionWanted = 102;

    // Registers with the project list and the global transport.
    PPreviewContainer();
    PPreviewContainer(const PPreviewContainer&) = delete;
    PPreviewContainer& operator=(const PPreviewContainer&) = delete;
    ~PPreviewContainer() override;

    // The maker the start-up installs for the browsers below.
    static PreviewPane* make();

    // Answers the container's and the project listener's faces; all faces
    // count on the one count.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // PreviewPane
    void select(CmObject* medium, bool allowAutoPlay) override;
    // Selecting again what a controller with transport controls plays stops
    // it at once and delivers nothing.
    void requestSelection(Veltraxon::IList* list, bool allowAutoPlay) override;
    void stopPreview() override;
    bool storeState(FAttributes* attributes) override;
    bool restoreState(FAttributes* attributes) override;
    void setCompactView(bool state) override { compactView = state; }
    void setSimpleMode(bool state) override { simpleMode = state; }
    UValueContainer* getPreviewValues() override { return values; }
    int32 countControllers() override { return static_cast<int32>(controllers.size()); }
    IPreviewController* getControllerAt(int32 index) override;
    IPreviewController* findController(const char8* type) override;
    IPreviewController* getCurrentController() override { return current; }

    // IPreviewContainer
    UValueContainer* getValues() override { return values; }
    // Simple mode: while the global transport runs; else "contextMode".
    bool isPlayingInContext() override;

    // IProjectNotification: deactivating the active project and removing one
    // stop the preview.
    void projectActivated(Veltraxon::IProject2*) override {}
    void projectDeactivated(Veltraxon::IProject2* project) override;
    void projectAdded(Veltraxon::IProject2*) override {}
    void projectRemoved(Veltraxon::IProject2* project) override;
    tresult canCloseProject(Veltraxon::IProject2*) override { return Veltraxon::kResultOk; }

    UValue* findValue(const char8* name) override;
    // "previewer": the pane the controller in use builds its view in.
    UView* createView(const char8* name, FViewNode* node) override;
    // An edit of a switch: the couplings, else the controller in use hears it.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "Set Media Selection", "Reset State", "View Added", and "CanInterpret"
    // and "Interpret" of the "Media" preview actions.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    // The delivery: chooses the controller of the first medium and hands it
    // the media (an empty list: the controller in use stops and none is
    // chosen; a first entry that is no medium keeps the controller in use).
    void setMediaSelection(const std::vector<CmObject*>& media, bool allowAutoPlay);
    // The media of the last delivery.
    const std::vector<CmObject*>& getSelection() const { return selection; }
    int32 countPendingDeliveries() const { return pendingDeliveries.count(); }
    bool isCompactView() const { return compactView; }
    bool isSimpleMode() const { return simpleMode; }

private:
    // ITransport (any thread): with "transportSync" on, a start presses
    // "start", a stop or a locate "stop", through a posted message. Private:
    // the transport calls them through its listener face, and a caller of the
    // pane means `stopPreview` rather than the transport's stop.
    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime&, const TTime&) override { return true; }

    void chooseControllerForIndex(const std::vector<CmObject*>& media, size_t index);
    void chooseController(const std::string& type);
    void attachControllerView();
    void clearSelection();
    void cancelDeliveries();
    // A plain set that, when the value flips, runs the reactions an edit runs.
    void setSwitch(int32 tag, int32 state);
    void reactTo(UValue& value);
    void postAction(const char8* name);

    bool compactView = false;
    bool simpleMode = false;
    UValueContainer* values;
    IPreviewController* current = nullptr; // one of `controllers`
    UView* previewView = nullptr;          // one reference kept
    std::vector<IPreviewController*> controllers; // one reference each
    CmLinkedList pendingDeliveries;
    std::vector<CmObject*> selection; // one reference each
    // "transportSync" for the transport's threads.
    std::atomic<bool> syncing{false};
    TGTransport* transport = nullptr; // held while registered
    bool listensToProjects = false;
};

} // namespace WzMedia
