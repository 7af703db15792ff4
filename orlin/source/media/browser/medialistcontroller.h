#pragma once
// The media list of a browser window ("mediaList"): it shows the browser's
// query result (a MediaList) in one or more list views, keeps the user's
// selection as a medium of its own (a ListMedium, so a selection of several
// media is inspected and edited as one), builds each list's columns from the
// media list settings of the current media type, sorts the result by a
// clicked column and tells its dependents what the user did by numbered
// announcements (the k... codes below).
//
// Work that follows the user's clicks and the query's deliveries waits for
// the next "Idle" message (flags 0x4, 0x8, 0x10), so that a burst of clicks
// or of query batches costs one rebuild; "Idle" is ignored while a mouse
// button is down. List views are numbered by their names ("MediaList" is 0,
// "MediaList1" 1 ...); each keeps its own stored layout per media type.
// Selections made in one list are mirrored into the others with the
// definitions marked updating, so that the mirror does not echo back.
//
// The commands ("CanInterpret", "Interpret") live in medialistcommands.h;
// they reach the controller through IMediaListCommandHost.

#include "media/browser/medialistcommands.h"
#include "media/lists/medialist.h"

#include "gui/values/fcontroller.h"

#include <map>
#include <string>
#include <vector>

class UColumnList;
class UMatrixView;
class UMenu;
class UScrollBar;
class UValue;
class UValueContainer;
class UView;

namespace WzMedia
{

class AttributeHandler;
class ListMedium;
class MediaListDef;
class MediaSpecificDefaults;

// The list views of one controller by list number, and their scrolling.
class MatrixViewer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MatrixViewer, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    MatrixViewer() = default;
    MatrixViewer(const MatrixViewer&) = delete;
    MatrixViewer& operator=(const MatrixViewer&) = delete;
    ~MatrixViewer() override;

    // Null for a number without a view.
    UMatrixView* getView(int32 list) const;
    // Replaces the view of the number (null removes it). A scroll group of 0
    // or more couples vertical scrolling: the group's first view with a
    // vertical scroll bar leads, the others without one follow it. A scroll
    // control name is the template of the horizontal scroll bar that
    // connectScrollBar gives the view.
    void setView(UMatrixView* view, int32 list, int32 scrollGroup = -1, const char8* scrollControl = nullptr);
    void removeAll();
    // Every view whose scroll control is `templateName` scrolls horizontally
    // with the bar.
    void connectScrollBar(UScrollBar* bar, const char8* templateName);
    int32 count() const { return static_cast<int32>(views.size()); }
    // The numbers that have views, ascending.
    std::vector<int32> numbers() const;
    // The list number of a view; -1 when it is not held.
    int32 numberOf(const UView* view) const;

    // On every view: its definition's updating mark.
    void setUpdating(bool state);
    void deselectAll();
    void selectAll();

    // A view that goes (message 2) is forgotten.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

private:
    void couple(int32 group);

    std::map<int32, UMatrixView*> views; // not held; dependents of them
    std::map<int32, int32> scrollGroups;
    std::map<int32, std::string> scrollControls;
};

class MediaListController : public FController, public IMediaListController, public IMediaListCommandHost
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaListController, FController)
    CmObject* clone() const override { return nullptr; }

public:
    // Announcements to the dependents.
    static constexpr int32 kSelectionChanged = 100;
    static constexpr int32 kPendingFound = 102;
    static constexpr int32 kReveal = 103;
    static constexpr int32 kMediumOpened = 104; // chosen in select mode
    static constexpr int32 kEdited = 105;
    static constexpr int32 kShowFamily = 106;
    static constexpr int32 kShowFamilyOn = 107;
    static constexpr int32 kShowFamilyOff = 108;
    static constexpr int32 kPerformCommand = 110;
    static constexpr int32 kStartDrag = 111;

    // Flags.
    static constexpr int32 kSaveMode = 0x1;
    static constexpr int32 kSelectMode = 0x2;
    static constexpr int32 kSelectionPending = 0x4;
    static constexpr int32 kPendingSelected = 0x8;
    static constexpr int32 kListPending = 0x10;
    static constexpr int32 kDragging = 0x40;

    // Value tags.
    static constexpr int32 kManageAttributesTag = 100;
    static constexpr int32 kShowFamilyTag = 101;
    static constexpr int32 kDeleteTag = 102;

    MediaListController();
    MediaListController(const MediaListController&) = delete;
    MediaListController& operator=(const MediaListController&) = delete;
    ~MediaListController() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Views named "MediaList" or "MediaList<n>"; none for any other name.
    UView* createView(const char8* name, FViewNode* node) override;
    // A "scrollbar" element is connected (by a posted "ConnectScrollBar") to
    // the lists whose "horizontalScrollControl" names its template.
    UView* verifyView(UView* view, FViewNode* node) override;
    // "mediaCount", "manageAttributes", "showFamily", "delete".
    UValue* findValue(const char8* name) override;
    bool notify(FMessage& message) override;
    using CmObject::notify;
    int32 dispatchMessage(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The query result shown (held); null detaches it.
    void setMediaList(MediaList* list);
    MediaList* getMediaList() const { return mediaList; }

    // IMediaListCommandHost; also the browser's.
    ListMedium* getSelection() override;
    void dropSelection() override;
    void selectAllRows() override;
    void moveSelection(int32 step) override;
    int32 getRowHeight() override;
    void announce(int32 code) override { changed(code); }
    void announceCommand(const char8* category, const char8* name) override;
    void setListChanged() override { flags |= kListPending; }

    // Media to select once the query reports them.
    ListMedium* getPendingSelection();
    void addSelectionToPending();
    // Takes over the caller's reference.
    void addPending(IMedium* medium);
    void forgetPending();
    bool hasPending() const;
    // IMediaListController: a pending medium the list reports is selected.
    void mediumArrived(IMedium* medium) override;

    UMatrixView* getView(int32 list = 0) const { return views.getView(list); }
    bool hasViews() const { return views.count() > 0; }
    MatrixViewer& getViewer() { return views; }
    // The handler of a column number of a list; none for a column without a
    // registered attribute or outside the list.
    AttributeHandler* getHandler(int32 column, int32 list) const;
    // The layout list n shows (no reference for the caller).
    UColumnList* getLayout(int32 list) const;

    // Selection callbacks of the definitions.
    void mirrorRow(UMatrixView* source, int32 row, bool selected);
    void mirrorSelection(UMatrixView* source);

    // A menu entry for the command, enabled when the controller can do it.
    void addCommandItem(UMenu* menu, const char8* category, const char8* name, const char16* title);

    // The idle work now (also before a cell action, so that the selection
    // object is current).
    void doIdleWork();

    // Set by the browser.
    void setFixedMediaType(const char8* type) { fixedMediaType = type ? type : ""; }
    const std::string& getFixedMediaType() const { return fixedMediaType; }
    int32 getFlags() const { return flags; }
    void setFlags(int32 bits) { flags |= bits; }
    void clearFlags(int32 bits) { flags &= ~bits; }
    bool isSaveMode() const { return (flags & kSaveMode) != 0; }
    bool isSelectMode() const { return (flags & kSelectMode) != 0; }
    bool isDragging() const { return (flags & kDragging) != 0; }
    // The (category, name) held while 110 is announced; empty otherwise.
    const std::string& getCurrentCategory() const { return commandCategory; }
    const std::string& getCurrentCommand() const { return commandName; }
    MediaSpecificDefaults* getTypeEntry() const { return typeEntry; }

    // Layouts: stored into the type entry, taken from it.
    void saveColumns(int32 list);
    void resetColumns(int32 list);
    void updateColumns(int32 list);
    // Shows the selection object's media as the rows selected in every view.
    void restoreSelection();

    // Whether the in-place editing of cells is allowed (program-wide, on at
    // start).
    static bool isEditingAllowed();
    static void setEditingAllowed(bool state);

private:
    friend class MediaListDef;
    // Whether the entry changed.
    bool resolveEntry();
    void rebuildHandlers(int32 list);
    // The header of that list's layout marks the column the media list is
    // sorted by.
    void markSortedColumn(int32 list);
    void setLayout(int32 list, UColumnList* layout);
    void layoutChanged(UColumnList* layout);
    void rebuildSelection();
    void loadList();
    void updateValues();
    void performValue(UValue* value);
    // The tag editor on the settings of the type in view: the fixed type,
    // else the selection's, else the list's, else "Mixed".
    void openAttributeEditor();
    void attachList(MediaList* list);
    void detachList();
    std::vector<int32> listNumbers() const;

    MediaList* mediaList = nullptr;
    ListMedium* selection = nullptr;
    ListMedium* pending = nullptr;
    std::string commandCategory;
    std::string commandName;
    UValueContainer* values = nullptr;
    MediaSpecificDefaults* typeEntry = nullptr;
    std::string fixedMediaType;
    int32 flags = 0;
    MatrixViewer views;
    std::map<int32, std::vector<CmObject*>> handlers; // one reference each
    std::map<int32, UColumnList*> layouts;            // held, depended on
    bool sorting = false;
    bool showFamilyOn = false;
    bool listAttachedOnce = false;
};

} // namespace WzMedia
