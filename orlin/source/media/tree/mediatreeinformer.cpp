/*
 * Lets the media tree show and edit location nodes: most questions about an entry go to the node
 * behind it, and data objects of another class go to the base class. The scan column condenses the
 * states of a node's folders into one summary, which drawing keeps in the node's display buffer
 * and a click works out afresh before it includes or excludes the folders. Drops need an order of
 * calls, since canInsert notes the target that prepareInsert then uses. Deletion lets a node
 * settle several selected nodes at once and removes their tree entries afterwards. Selection
 * changes pass on to the controller.
 */
#include "media/tree/mediatreeinformer.h"

#include "media/scanner/scanstates.h"
#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreenode.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fpath.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

#include <cstring>

namespace WzMedia
{

namespace
{

// toggleScan puts the folder paths, one per line, in place of the first "%s"; a translation
// without it shows the question with no paths.
const UTranslatedString treeRemoveQuestion(u"Remove From Database:\n%s ?");
const UTranslatedString treeRemoveButton(u"Remove");
const UTranslatedString treeKeepButton(u"Keep");
const UTranslatedString treeCancelButton(u"Cancel");
const UTranslatedString treeScanColumn(u"Scan");
const UTranslatedString treeNodeColumn(u"Node");

// The removal alert's last answer and its "do not ask again" tick, for the
// rest of the run.
int32 rememberedAnswer = 0;
// Counts only with a nonzero answer: toggleScan asks again while the remembered answer is 0, even
// if this is true.
bool answerKept = false;

// Bytes of a node's display buffer as summaryOf writes and reads them: any, mixed, allExcluded.
// The size and both places must change together.
constexpr int32 kSummarySize = 3;
constexpr int32 kInformerOptions = 0x8;

// Null both for no object and for an object of another class, so callers need one test before they
// fall back to the base class.
Node* nodeOf(CmObject* object)
{
    return object && object->isA("WzMedia::Node") ? static_cast<Node*>(object) : nullptr;
}

Node* nodeOfEntry(GTreeEntry* entry)
{
    return entry ? nodeOf(entry->getDataObject()) : nullptr;
}

// The skin's colour of the role, where the skin names one.
struct TreeSkinColor
{
    const char* name;
    int32 role;
};
// Roles of the informer's style: 0 focus frame, 1 selection background,
// 2 expansion boxes, 3 drag highlight, 5 tree lines, 6 highlighted tree
// lines, 7 column lines, 8 selected text.
constexpr TreeSkinColor kTreeSkinColors[] = {
    {"mbTreeColumnLineColor", 7}, {"mbTreeExpansionBoxColor", 2}, {"mbTreeFocusColor", 0},
    {"mbTreeSelectBackColor", 1}, {"mbTreeSelectColor", 8},       {"mbTreeDragColor", 3},
    {"mbTreeLineColor", 5},       {"mbTreeLineHighColor", 6},
};

} // namespace

int32 MediaTreeInformer::getRememberedAnswer()
{
    return rememberedAnswer;
}

bool MediaTreeInformer::isAnswerKept()
{
    return answerKept;
}

void MediaTreeInformer::setRememberedAnswer(int32 answer, bool kept)
{
    rememberedAnswer = answer;
    answerKept = kept;
}

MediaTreeInformer::MediaTreeInformer(MediaTreeController* owner, GTree* servedTree)
    : GTreeInformer(servedTree, kInformerOptions), controller(owner)
{
    takeSkinColors();
}

MediaTreeInformer::MediaTreeInformer(const MediaTreeInformer& other)
    : GTreeInformer(other), controller(other.controller)
{
    takeSkinColors();
}

// A colour the scheme does not know leaves the present setting alone, so a skin may name just some
// of them.
void MediaTreeInformer::takeSkinColors()
{
    UScheme* scheme = UScheme::getDefault();
    UColor found;
    if (scheme && scheme->findColor("browserText", found))
    {
        // Works on a copy of the present font, so that only its colour changes.
        UFont font(getFont());
        font.setColor(found);
        setFont(font);
    }
    for (const TreeSkinColor& color : kTreeSkinColors)
        if (scheme && scheme->findColor(color.name, found)) setColor(color.role, found);
    // Without the skin's colour the rows keep the scheme's list background.
    if (scheme && scheme->findColor("mbCommonMvBackColor", found)) setBrush(UBrush(found));
}

// ----- Scan summaries -----

std::vector<std::string> MediaTreeInformer::collectFolderPaths(Node* node)
{
    std::vector<std::string> result;
    if (!node) return result;
    // The array is set to own the paths it is given, so just their UTF-8 texts outlive this
    // method.
    CmArray paths(0, 10);
    paths.ownership = 1;
    node->collectPaths(paths);
    for (int32 i = 0; i < paths.count(); ++i)
    {
        CmObject* object = paths.at(i);
        if (!object || !object->isA("FPath")) continue;
        Veltraxon::String text;
        // A path that yields no text is left out. The result can therefore be empty for a node
        // that did supply paths, and toggleScan then does nothing.
        if (static_cast<FPath*>(object)->getFullPath(text) && !text.isEmpty()) result.push_back(utf8Of(text));
    }
    return result;
}

// Mixed means that two folders disagree or that getState set its own flag for one of them. Two
// excluded folders without that flag give allExcluded and not mixed; an excluded one followed by
// an included one gives mixed, with allExcluded taken back to false.
ScanSummary MediaTreeInformer::summarize(ScanStates& states, const std::vector<std::string>& paths)
{
    ScanSummary summary;
    bool sawExcluded = false;
    bool sawIncluded = false;
    for (const std::string& folder : paths)
    {
        bool own = false;
        const bool excluded = (states.getState(folder, &own) & kScanStateMask) == kScanExcluded;
        // The first folder alone sets allExcluded. That is enough, because a later folder in the
        // other state ends in the mixed branch, which clears it.
        if (!summary.any)
        {
            summary.any = true;
            summary.allExcluded = excluded;
        }
        if (own || (excluded && sawIncluded) || (!excluded && sawExcluded))
        {
            summary.mixed = true;
            summary.allExcluded = false;
            // No later folder could undo mixed, so the remaining states are not asked for.
            break;
        }
        sawExcluded = sawExcluded || excluded;
        sawIncluded = sawIncluded || !excluded;
    }
    return summary;
}

// Drawing comes through here, so paths and states are gathered only when the node has no buffer
// yet. Whoever changes a scan state must have the buffer freed, or the old check box stays.
ScanSummary MediaTreeInformer::summaryOf(Node* node)
{
    ScanSummary summary;
    ScanStates* states = controller ? controller->getScanStates() : nullptr;
    if (!node || !states) return summary;
    if (const uint8* cached = node->getDisplayBuffer())
    {
        summary.any = cached[0] != 0;
        summary.mixed = cached[1] != 0;
        summary.allExcluded = cached[2] != 0;
        return summary;
    }
    summary = summarize(*states, collectFolderPaths(node));
    // Without a buffer the summary is still right; it is just worked out again next time.
    if (uint8* buffer = node->makeDisplayBuffer(kSummarySize))
    {
        buffer[0] = summary.any ? 1 : 0;
        buffer[1] = summary.mixed ? 1 : 0;
        buffer[2] = summary.allExcluded ? 1 : 0;
    }
    return summary;
}

// Folders that are plainly included become excluded, after a question if need be; excluded or
// mixed ones all become included. With one folder of two excluded, the first click includes both
// and the next one excludes both. False means that nothing was changed.
bool MediaTreeInformer::toggleScan(Node* node)
{
    ScanStates* states = controller ? controller->getScanStates() : nullptr;
    if (!node || !states) return false;
    const std::vector<std::string> paths = collectFolderPaths(node);
    if (paths.empty()) return false;
    // Taken from the scan states and not from the node's buffer, so that the choice of direction
    // rests on the present states.
    const ScanSummary summary = summarize(*states, paths);
    if (!summary.allExcluded && !summary.mixed)
    {
        int32 answer = rememberedAnswer;
        if (!answerKept || answer == 0)
        {
            std::u16string list;
            for (const std::string& folder : paths)
            {
                if (!list.empty()) list += u"\n";
                list += utf16Of(Veltraxon::String(folder.c_str()));
            }
            std::u16string question = treeRemoveQuestion.getText();
            if (const size_t at = question.find(u"%s"); at != std::u16string::npos) question.replace(at, 2, list);
            bool dontAsk = false;
            answer = UAlert::ask(question.c_str(), treeKeepButton.getText(), treeRemoveButton.getText(),
                                 treeCancelButton.getText(), &dontAsk);
            // Leaving before the two assignments keeps a cancelled question from being remembered
            // and from touching any folder.
            if (answer != kKeepAnswer && answer != kRemoveAnswer) return false;
            // Stored even without the tick, but then answerKept is false and the next removal asks
            // again.
            rememberedAnswer = answer;
            answerKept = dontAsk;
        }
        // Both answers exclude the folders; the second argument is true only for Remove.
        for (const std::string& folder : paths)
            states->excludeFolder(folder, answer == kRemoveAnswer);
    }
    else
        for (const std::string& folder : paths)
            states->includeFolder(folder, false);
    // Must come before the redraw, since drawCell would otherwise paint the old summary from the
    // buffer.
    node->freeDisplayBuffer();
    redrawAll();
    return true;
}

// ----- Informer operations -----

const char16* MediaTreeInformer::getTitle(CmObject* object)
{
    Node* node = nodeOf(object);
    return node ? node->getTitle().text16() : GTreeInformer::getTitle(object);
}

// Only whole names are compared with the dot names, so ".hidden" and "..a" pass, while "a/b" is
// refused for its slash. Null and empty text are refused too.
bool MediaTreeInformer::isRefusedName(const char16* text)
{
    if (!text || !*text) return true;
    const std::u16string name(text);
    return name == u"." || name == u".." || name.find(u'/') != std::u16string::npos;
}

bool MediaTreeInformer::renameObject(GTreeEntry* entry, const char16* title)
{
    Node* node = nodeOfEntry(entry);
    if (!node) return GTreeInformer::renameObject(entry, title);
    // A NUL ends the typed text here already; "/" and the dot names would
    // move or make the item elsewhere on disk.
    if (isRefusedName(title)) return false;
    return node->setName(title, false);
}

// The node may hand out an object that is no bitmap; the icon is then null and the answer -1,
// whatever the node answered.
int32 MediaTreeInformer::getObjectIcon(CmObject* object, bool open, UBitmap*& icon)
{
    Node* node = nodeOf(object);
    if (!node) return GTreeInformer::getObjectIcon(object, open, icon);
    CmObject* given = nullptr;
    const int32 answer = node->getIcon(open ? 1 : 0, given);
    icon = given && given->isA("UBitmap") ? static_cast<UBitmap*>(given) : nullptr;
    return icon ? answer : -1;
}

bool MediaTreeInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra)
{
    Node* node = nodeOfEntry(entry);
    if (!node || column != MediaTreeController::kScanColumn)
        return GTreeInformer::drawCell(entry, port, rect, column, extra);
    // A node without folder paths gets an empty cell. A mixed one is drawn ticked, as summarize
    // clears allExcluded for it, and differs from a fully included one by colour alone.
    const ScanSummary summary = summaryOf(node);
    if (!summary.any) return true;
    UScheme* scheme = UScheme::getDefault();
    scheme->drawCheckBox(&port, rect, !summary.allExcluded, UColor(summary.mixed ? kMixedColor : kPlainColor),
                         kCheckBoxSize);
    return true;
}

bool MediaTreeInformer::setupColumns(CmObject*, UColumnList& list, int32)
{
    // The order of these calls must match kScanColumn (0) and kNodeColumn (1), by which drawing
    // and clicks tell the columns apart.
    list.addColumn(kScanColumnWidth, treeScanColumn.getText());
    list.addColumn(kNodeColumnWidth, treeNodeColumn.getText());
    return true;
}

bool MediaTreeInformer::onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                                    int32 flags)
{
    Node* node = nodeOfEntry(entry);
    if (!node) return GTreeInformer::onCellClick(entry, cell, column, viewer, flags);
    // Only a click without flags in the scan column toggles. The result is also false when the
    // user cancels the removal question.
    if (flags != 0 || column != MediaTreeController::kScanColumn) return false;
    return toggleScan(node);
}

bool MediaTreeInformer::isFolder(CmObject* object, GTreeEntry* parent)
{
    Node* node = nodeOf(object);
    if (!node) return GTreeInformer::isFolder(object, parent);
    // Locations are folders; only a node of a file is a leaf, which the
    // tree (hiding leaves) does not show.
    FPath* nodePath = node->getPath();
    return !nodePath || nodePath->isFolder();
}

// With the hide option on, one included folder is enough to show the node, and a node without
// folder paths is hidden. The states are asked directly, not through the cached summary, which
// cannot tell which folders of a mixed node are included.
bool MediaTreeInformer::isShown(GTreeEntry* entry)
{
    Node* node = nodeOfEntry(entry);
    if (!controller || !node || !controller->isHideExcluded()) return true;
    ScanStates* states = controller->getScanStates();
    if (!states) return true;
    for (const std::string& folder : collectFolderPaths(node))
        if (states->isIncluded(folder)) return true;
    return false;
}

bool MediaTreeInformer::getSubObjects(CmObject* object, CmContainer& list, int32& options)
{
    Node* node = nodeOf(object);
    if (!node) return GTreeInformer::getSubObjects(object, list, options);
    // The node fills the list and chooses the options; the result is true even if it adds no
    // children.
    options = node->buildChildren(list);
    return true;
}

int32 MediaTreeInformer::hasSubObjects(CmObject* object, bool flag)
{
    Node* node = nodeOf(object);
    return node ? node->hasChildren(flag) : GTreeInformer::hasSubObjects(object, flag);
}

bool MediaTreeInformer::canInsert(CmObject* object, CmObject* target)
{
    Node* node = nodeOf(target);
    if (!node) return GTreeInformer::canInsert(object, target);
    // prepareInsert is not told the target, so the node asked about here is noted for it.
    dropNode = node;
    // Asked first without an object: whether the entry takes drops at all.
    return !object || node->canAcceptDrop(object);
}

bool MediaTreeInformer::prepareInsert(CmContainer& objects, CmContainer&)
{
    // The node copies or moves what was dropped and brings its entries up to
    // date itself: the tree adds nothing.
    if (Node* target = dropNode)
        for (int32 i = 0; i < objects.count(); ++i)
            if (CmObject* object = objects.at(i)) target->acceptDrop(object);
    // The noted target serves one drop: another call without a canInsert before it hands nothing
    // over.
    dropNode = nullptr;
    return true;
}

// The target comes with the call, so the node noted by canInsert plays no part. The result is
// false whether or not the node took anything.
bool MediaTreeInformer::insertObjects(CmContainer& objects, GTreeEntry* target)
{
    Node* node = nodeOfEntry(target);
    if (!node) return GTreeInformer::insertObjects(objects, target);
    for (int32 i = 0; i < objects.count(); ++i)
        if (CmObject* object = objects.at(i)) node->acceptDrop(object);
    return false;
}

bool MediaTreeInformer::moveEntries(CmContainer& entries, GTreeEntry* target)
{
    Node* node = nodeOfEntry(target);
    if (!node) return GTreeInformer::moveEntries(entries, target);
    for (int32 i = 0; i < entries.count(); ++i)
    {
        CmObject* element = entries.at(i);
        Node* moved = element && element->isA("GTreeEntry") ? nodeOfEntry(static_cast<GTreeEntry*>(element)) : nullptr;
        // A refused node is passed over and the rest still move; the method returns true in either
        // case.
        if (moved && node->canAcceptDrop(moved)) node->acceptDrop(moved);
    }
    return true;
}

int32 MediaTreeInformer::deleteEntries(CmContainer& entries)
{
    GTree* served = getTree();
    CmLinkedList remaining;
    remaining.ownership = 0;
    for (int32 i = 0; i < entries.count(); ++i)
    {
        CmObject* element = entries.at(i);
        // The selection may hold tree entries or the nodes themselves; anything else is ignored.
        if (Node* node = element && element->isA("GTreeEntry") ? nodeOfEntry(static_cast<GTreeEntry*>(element))
                                                               : nodeOf(element))
            remaining.add(node);
    }
    CmLinkedList deleted;
    deleted.ownership = 0;
    // Each node may take care of others of the selection (a folder of its
    // files); what it keeps leaves the list.
    while (!remaining.isEmpty())
    {
        auto* node = static_cast<Node*>(remaining.at(0));
        CmLinkedList kept;
        kept.ownership = 0;
        // Marks where this round's additions to the deleted list begin, so that only those are
        // unlinked below. If a folder reports itself and a selected file as deleted, both leave
        // the list in one round and the file is not asked again.
        const int32 before = deleted.count();
        node->deleteFromDisk(remaining, deleted, kept);
        for (int32 i = 0; i < kept.count(); ++i)
            remaining.unlink(kept.at(i));
        for (int32 i = before; i < deleted.count(); ++i)
            remaining.unlink(deleted.at(i));
        // A node that answered neither way is done with as well.
        remaining.unlink(node);
    }
    // Nothing was deleted, so the tree is neither changed nor notified.
    if (deleted.isEmpty()) return -1;
    if (served)
    {
        // A deleted node may have no entry, or none any more, and is then skipped. The change is
        // announced once, after the last removal.
        for (int32 i = 0; i < deleted.count(); ++i)
            if (GTreeEntry* entry = served->findEntryByObject(deleted.at(i))) served->removeEntry(entry);
        served->changed(1);
    }
    return 1;
}

bool MediaTreeInformer::canRename(CmObject* object)
{
    Node* node = nodeOf(object);
    return node ? node->canRename() : GTreeInformer::canRename(object);
}

int32 MediaTreeInformer::compareEntries(GTreeEntry* a, GTreeEntry* b)
{
    Node* first = nodeOfEntry(a);
    Node* second = nodeOfEntry(b);
    // The nodes set the order only when both entries have one; a mixed pair goes to the base
    // class.
    if (!first || !second) return GTreeInformer::compareEntries(a, b);
    return first->compare(second);
}

void MediaTreeInformer::selectionChanged(GTreeViewerBase* viewer)
{
    if (!controller) return;
    // Stands until the method returns, and so covers the controller's whole handling of the new
    // location.
    UWaitCursor wait;
    controller->onSelectionChanged(viewer);
}

} // namespace WzMedia
