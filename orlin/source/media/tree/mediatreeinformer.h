#pragma once
// The informer of the media browser's location tree: it draws the rows (the
// node's title and icon in the "Node" column, a scan check box in the "Scan"
// column), sorts, filters ("hideExcluded"), renames, deletes and drops by
// asking the nodes, and turns a click in the "Scan" column into excluding or
// including the node's folders in the media scan.
//
// Per node it keeps a three-byte scan summary in the node's display buffer:
// whether the node has a folder path at all, whether its folders are partly
// excluded, and whether all are. The tree controller frees the buffer when a
// scan state below the node changes.

#include "gui/tree/gtreeinformer.h"

#include <string>
#include <vector>

class FPath;

namespace WzMedia
{

class MediaTreeController;
class Node;
class ScanStates;

// A node's folders as the scan sees them.
struct ScanSummary
{
    bool any = false;
    bool mixed = false;
    bool allExcluded = false;
};

class MediaTreeInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::MediaTreeInformer, GTreeInformer)

public:
    static constexpr int32 kScanColumnWidth = 20;
    static constexpr int32 kNodeColumnWidth = 220;
    static constexpr int32 kCheckBoxSize = 13;
    // Standard colours of the check box.
    static constexpr int32 kMixedColor = 6;
    static constexpr int32 kPlainColor = 0;

    // The alert's answers.
    static constexpr int32 kKeepAnswer = 1;
    static constexpr int32 kRemoveAnswer = 2;
    static constexpr int32 kCancelAnswer = 3;

    // Serves the controller's tree; the controller is not held.
    MediaTreeInformer(MediaTreeController* controller, GTree* tree);
    MediaTreeInformer(const MediaTreeInformer& other);

    // The node's paths, summarised.
    static ScanSummary summarize(ScanStates& states, const std::vector<std::string>& paths);
    // The POSIX text of each path the node collects.
    static std::vector<std::string> collectFolderPaths(Node* node);
    // A typed name that would move or make the item elsewhere.
    static bool isRefusedName(const char16* text);
    // The remembered answer of the removal alert and its "do not ask again"
    // tick; they last until the program ends. Tests put them back.
    static int32 getRememberedAnswer();
    static bool isAnswerKept();
    static void setRememberedAnswer(int32 answer, bool kept);

    // The cached summary of the node, made when missing.
    ScanSummary summaryOf(Node* node);
    // The scan toggle of a node: false when nothing happened (no paths, or
    // the alert was cancelled).
    bool toggleScan(Node* node);
    void forgetController() { controller = nullptr; }

    // ----- GTreeInformer -----
    const char16* getTitle(CmObject* object) override;
    // Refuses names holding "/" or NUL and the names "." and "..".
    bool renameObject(GTreeEntry* entry, const char16* title) override;
    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra) override;
    bool setupColumns(CmObject* object, UColumnList& list, int32 flag) override;
    // Clicks select only in the "Node" column.
    bool acceptsClickInColumn(int32 column) override { return column == 1; }
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 flags) override;
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    bool isShown(GTreeEntry* entry) override;
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override;
    int32 hasSubObjects(CmObject* object, bool flag) override;
    // A drop on an entry goes to its node; the tree adds no entries itself.
    bool insertObjects(CmContainer& objects, GTreeEntry* target) override;
    int32 deleteEntries(CmContainer& entries) override;
    // Entries dragged within the tree are dropped on the target's node, which
    // moves them on disk; the tree does not rearrange its entries itself.
    bool moveEntries(CmContainer& entries, GTreeEntry* target) override;
    bool prepareInsert(CmContainer& objects, CmContainer& list) override;
    bool canInsert(CmObject* object, CmObject* target) override;
    bool canRename(CmObject* object) override;
    int32 getTreeColumn() override { return 1; }
    int32 compareEntries(GTreeEntry* a, GTreeEntry* b) override;
    void selectionChanged(GTreeViewerBase* viewer) override;

    Node* getDropNode() const { return dropNode; }

private:
    void takeSkinColors();

    MediaTreeController* controller = nullptr;
    Node* dropNode = nullptr; // the node under a drag, not held
};

} // namespace WzMedia
