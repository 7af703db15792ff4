#pragma once
// The media browser's controller. It owns the window's sub-controllers (the
// location tree, the media list, the filter panel, the inspector and the
// preview), holds the window's configuration and turns what the user does in
// one of them into work for the others: a new location or a changed filter
// starts a query of the media database into a new result list, a new
// selection goes to the inspector, the preview and the configuration's
// select client. It keeps a history of configurations for going back, tells
// the filter editors that want to know where it looks (location observers)
// and writes its configuration back into the defaults when it closes.
//
// Queries run on the file-system cache's threads and come back through the
// result list's and the receiver's change notices; everything else runs on
// the GUI thread. A configuration applied to an open browser queries once,
// on the posted "PerformQuery", however many sub-controllers change on the
// way.

#include "audio/media/ikarnbox.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "gui/editing/geditcontroller.h"

#include <string>
#include <vector>

class CmLinkedList;
class FAttributes;
class FController;
class FViewNode;
class FMessage;
class UValue;
class UValueContainer;
class UView;
class UWindow;

namespace WzMedia
{

class CompoundFilter;
class FilterController;
class IMedium;
class IMediaLocationObserver;
class InspectorController;
class MediaList;
class MediaListController;
class MediaReceiverImp;
class MediaTreeController;
class Node;
class UserContentNode;
class NotificationWorkerThread;
class PPreviewContainer;

// The controller of a media browser. It is an edit controller with the
// browser face IKarnbox in front, so that the layers below reach a browser
// through the host classes; every face counts on the one reference count.
// It keeps the configuration it is made for (a copy) and records the
// messages it is handed ("Reset State"), handling none of them (the answer
// is false). It lists what its queries answer, with the configuration's
// extra media that pass the query filter.
//
// Its constructor makes the five sub-controllers "mediaTree", "inspector",
// "mediaList", "filter" and "mediaPreview" into its controller list, which
// holds the one reference of each. The tree and the filter controllers are
// made by class name, so a program without them has a shorter list.
class MediaBrowserController : public IKarnbox, public GEditController
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaBrowserController, GEditController)

public:
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    // The list's announcement of a medium chosen in a select dialog.
    static constexpr int32 kMediumOpened = 104;

    // Parameter tags.
    static constexpr int32 kFlatModeTag = 100;
    static constexpr int32 kBrowseTag = 101;
    static constexpr int32 kAutoApplyTag = 102;
    static constexpr int32 kApplyTag = 103;
    static constexpr int32 kResetApplyTag = 104;
    static constexpr int32 kShowTreeTag = 105;
    static constexpr int32 kShowInspectorTag = 106;
    static constexpr int32 kShowPreviewTag = 107;
    static constexpr int32 kResetFilterTag = 108;
    static constexpr int32 kGoBackTag = 109;
    static constexpr int32 kCanGoBackTag = 110;
    static constexpr int32 kIsBusyTag = 111;
    static constexpr int32 kCloseWindowTag = 112;
    static constexpr int32 kWindowTitleTag = 113;

    // Configuration flags as the browser reads them.
    static constexpr uint32 kFlatFlag = 0x1;
    static constexpr uint32 kFocusModeFlag = 0x2;
    static constexpr uint32 kShowTreeFlag = 0x4;
    static constexpr uint32 kCapturedFlag = 0x8;
    static constexpr uint32 kShowPreviewFlag = 0x10;
    static constexpr uint32 kShowFilesFlag = 0x20;
    static constexpr uint32 kSaveModeFlag = 0x40;
    static constexpr uint32 kSelectModeFlag = 0x80;
    static constexpr uint32 kListFoldersFlag = 0x100;
    static constexpr uint32 kAutoRescanFlag = 0x400;
    static constexpr uint32 kApplyEachFlag = 0x800;
    static constexpr uint32 kAutoApplyFlag = 0x1000;
    static constexpr uint32 kPresetLocationsFlag = 0x2000;
    static constexpr uint32 kContentLocationsFlag = 0x4000;
    static constexpr uint32 kPreviewAutoPlayFlag = 0x8000;
    static constexpr uint32 kSearchFocusFlag = 0x10000;
    static constexpr uint32 kDrivesFlag = 0x40000;
    static constexpr uint32 kHideExcludedFlag = 0x80000;
    static constexpr uint32 kCategorySelectFlag = 0x100000;
    // The configuration name of a family search.
    static constexpr const char8* kFamilySearchName = "FamilySearch";

    // The pseudo entry that stands for an empty audio track.
    static constexpr const char8* kEmptyEntry = " empty";

    MediaBrowserController() : MediaBrowserController(MediaBrowserConfiguration()) {}
    explicit MediaBrowserController(const MediaBrowserConfiguration& configuration);
    MediaBrowserController& operator=(const MediaBrowserController&) = delete;
    ~MediaBrowserController() override;
    // A browser on a copy of the configuration and of what it listed, with
    // sub-controllers of its own: the list's controllers belong to one
    // browser each.
    CmObject* clone() const override { return new MediaBrowserController(*this); }

    // Answers IKarnbox; the rest as the edit controller does.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IKarnbox
    void setConfiguration(Veltraxon::FUnknown* given) override;

    // Handles the browser's messages (answer true), then offers the rest to
    // the sub-controllers; every message name is recorded.
    bool notify(FMessage& message) override;
    using CmObject::notify;
    // The answer of the message as the browser gives it: 1 handled, 0 not,
    // 2 handled in part by a sub-controller, -1 a key command this browser
    // cannot interpret.
    int32 answerMessage(FMessage& message);
    const MediaBrowserConfiguration& getConfiguration() const { return configuration; }
    void setConfiguration(const MediaBrowserConfiguration& given);
    const std::vector<std::string>& getMessages() const { return messages; }

    // The object's location observer face with a reference for the caller;
    // null for null and for objects without one.
    static IMediaLocationObserver* toLocationObserver(Veltraxon::FUnknown* unknown);

    // The sub-controllers', the parameters' and the receiver's notices.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // The parameter of that name; null for others.
    UValue* findValue(const char8* name) override;
    // "noPreview", "saveBrowser", "selectBrowser", "applyBrowser",
    // "applyBrowserOnlyReset", "HasTagEditor"; others the extra
    // controller's.
    bool checkCondition(const char8* name) override;
    bool hasProperty(const char8* name) override { return checkCondition(name); }

    // The current state into the configuration, and a snapshot of it as the
    // newest history entry.
    void captureState();
    void pushHistory();
    // 0 is the newest entry; one outside the history only sets "canGoBack".
    void restoreHistory(int32 index);
    int32 countHistory() const { return static_cast<int32>(history.size()); }
    // A search for the family of the selection, after a snapshot.
    void familySearch(IMedium* selection);

    // The result list the last query fills; null before the first.
    MediaList* getResultList() const { return resultList; }
    CompoundFilter* getQueryFilter() const { return queryFilter; }
    // How many queries were handed to the file-system cache.
    int32 countQueries() const { return queries; }
    bool isConfigurationPending() const { return configurationPending; }
    MediaTreeController* getTree() const { return tree; }
    FilterController* getFilter() const { return filter; }
    // Observers get a reference of the browser's.
    void addLocationObserver(IMediaLocationObserver* observer);
    int32 countLocationObservers() const { return static_cast<int32>(observers.size()); }
    // The worker that asks the observers again; null before the first need.
    NotificationWorkerThread* getNotificationThread() const { return notificationThread; }
    void notifyLocationObservers(bool force);
    // The window the browser is the controller of, else the one its list
    // shows in, else one whose controller holds it as "mediaBrowser"; null
    // when none.
    UWindow* findBrowserWindow();

    // "MediaListAndFilter" (the filter's layout view), and the select
    // dialogs' "SelectMediaListAndPreview" or, for a category select,
    // "SelectCategoryTemplate", have the focus restored once built.
    UView* onViewCreated(UView* view, FViewNode* node) override;
    // The path of child indices from the window down to its focus view goes
    // into the configuration (none when the focus is elsewhere); restoring
    // walks it down again, or focuses the filter's search field (0x10000)
    // or value matrix (0x100000).
    void rememberFocus();
    void restoreFocus();
    // Whether the view lies in the views built for this browser (or in its
    // own window).
    bool isBrowserView(UView* view);
    // The sub-controller whose views hold the application's focus; null
    // when none does.
    FController* focusedSubController();

    // A sub-controller of the list by name; null for other names. No
    // reference added, by queryValue (the skin's "controller") either.
    FController* findSubController(const char8* name) override;
    int32 countSubControllers() const;
    InspectorController* getInspector() const { return inspector; }
    MediaListController* getMediaList();
    PreviewPane* getMediaPreview() const;

protected:
    MediaBrowserController(const MediaBrowserController& other);

private:
    // Takes over the creation reference; a null controller is left out.
    void addController(FController* controller, const char8* name);
    static FController* createByClassName(const char* name);
    void buildParameters();
    void setParameter(int32 tag, int32 value);
    int32 parameter(int32 tag) const;
    void firstConfiguration();
    void applyConfiguration();
    void rebuildFilter();
    void performQuery(bool rescan);
    // The tree's current location; while the tree shows no view (a dialog
    // without one) the node its stored path names.
    Node* locationNode() const;
    // The configuration's extra media that pass the query filter, into the
    // new result list.
    void queueExtraMedia();
    void releaseReceiver();
    void releaseResultList();
    void collectLocationObservers();
    void selectionChanged(int32 code);
    void applySelected();
    // The list's reveal (103), command (110) and drag (111) of its selection.
    void revealSelected();
    void performCommand();
    void dragSelection();
    void parameterChanged(UValue& value);
    IMedium* firstSelected();
    void postToSelf(FMessage* message);
    int32 forwardNavigation(UWindow* window, const std::string& command, FMessage& message);
    void focusView(class UView* view);
    void postToWindow(UWindow* window, FMessage* message);
    bool applyOnlyReset() const;

    MediaBrowserConfiguration configuration;
    std::vector<std::string> messages;
    FSubControllerContainer* controllers;
    InspectorController* inspector = nullptr;   // in the list
    MediaListController* mediaList = nullptr;   // in the list
    PPreviewContainer* mediaPreview = nullptr;  // in the list
    MediaTreeController* tree = nullptr;        // in the list
    UserContentNode* userContent = nullptr;     // the tree's; depended on
    FilterController* filter = nullptr;         // in the list
    UValueContainer* parameters = nullptr;
    MediaList* resultList = nullptr;      // held, observed
    MediaReceiverImp* receiver = nullptr; // held, observed
    CompoundFilter* queryFilter = nullptr;
    std::vector<FAttributes*> history;    // newest first, owned
    std::vector<IMediaLocationObserver*> observers; // one reference each
    NotificationWorkerThread* notificationThread = nullptr;
    uint32 clientKey = 0;
    int32 queries = 0;
    bool configurationPending = false;
    bool initialised = false;
};

} // namespace WzMedia
