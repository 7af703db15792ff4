#include "editors/automation/pparameterselection.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "model/automation/mautomationlinks.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/nodes/pdevicenode.h"

#include <algorithm>

using Veltraxon::Rect;
using Veltraxon::String;

static_assert(PSelectParamDialog::kAutomationWithParent == AutomationLinks::kAutomationOnParent,
              "the tree reads the automation links' flag");

namespace
{

const char16* paramSelectionText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

PParameterDescription* paramSelectionDescriptionOf(CmObject* object)
{
    return object && object->isA("PParameterDescription") ? static_cast<PParameterDescription*>(object)
                                                          : nullptr;
}

void paramSelectionNodeName(PDeviceNode* node, String& out)
{
    out = node->getTitleString();
    if (out.isEmpty()) out = String(node->getID().text8());
}

// The parameters below an entry, depth first.
void paramSelectionCollect(GTreeEntry* entry, std::vector<PParameterDescription*>& out)
{
    if (!entry) return;
    if (PParameterDescription* description = paramSelectionDescriptionOf(entry->getDataObject()))
        if (std::find(out.begin(), out.end(), description) == out.end()) out.push_back(description);
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        paramSelectionCollect(sub, out);
}

} // namespace

// ---------------------------------------------------------------------------
// The tree model

const char16* GParamTreeInformer::getTitle(CmObject* object)
{
    PParameterDescription* description = paramSelectionDescriptionOf(object);
    return description ? description->getText().text16() : nullptr;
}

bool GParamTreeInformer::isFolder(CmObject* object, GTreeEntry* /*parent*/)
{
    return !paramSelectionDescriptionOf(object);
}

int32 GParamTreeInformer::getObjectIcon(CmObject* /*object*/, bool /*open*/, UBitmap*& /*icon*/)
{
    return -1;
}

// ---------------------------------------------------------------------------
// Building the tree

bool PSelectParamDialog::buildTree(GTree* tree, GTreeEntry* parent, PDeviceNode* device)
{
    if (!tree || !parent || !device) return false;
    bool added = false;
    for (int32 i = 0, n = device->countParameters(); i < n; ++i)
    {
        const int32 tag = device->getParameterTag(i);
        String name;
        if (!device->getParameterName(tag, name)) continue;
        if (name.isEmpty()) name = paramSelectionText(u"Unknown");
        auto* description = new PParameterDescription(name, device, tag);
        // The entry takes the description over (the tree owns its data).
        if (GTreeEntry* leaf = tree->addEntry(parent, description, name.text16(), -1))
        {
            leaf->setFlags(GTreeEntry::kFolder, false);
            added = true;
        }
        else
            description->releaseRef();
    }
    for (int32 i = 0, n = device->getChildCount(); i < n; ++i)
    {
        PDeviceNode* sub = device->getDeviceChild(i);
        if (!sub) continue;
        String subName;
        paramSelectionNodeName(sub, subName);
        if (subName.isEmpty()) continue;
        const uint32 subFlags = sub->getNodeFlags();
        const bool merged = (subFlags & kMergedEntry) != 0;
        if (merged && (subFlags & kAutomationWithParent))
        {
            added = buildTree(tree, parent, sub) || added;
            continue;
        }
        GTreeEntry* folder = tree->addEntry(parent, subName.text16(), -1);
        if (!folder) continue;
        folder->setFlags(GTreeEntry::kFolder, true);
        if (!buildTree(tree, folder, sub))
        {
            tree->removeEntry(folder);
            continue;
        }
        added = true;
        if (merged && folder->countSubEntries(false) == 1)
        {
            // One parameter of a merged sub-device: one leaf "sub - param".
            GTreeEntry* only = folder->firstSubEntry();
            PParameterDescription* description = paramSelectionDescriptionOf(only->getDataObject());
            if (!description) continue;
            String text(subName);
            text.append(u" - ");
            text.append(description->getText());
            auto* moved = new PParameterDescription(text, description->getNode(), description->getTag());
            int32 index = 0;
            for (GTreeEntry* walk = parent->firstSubEntry(); walk && walk != folder;
                 walk = walk->nextSibling())
                ++index;
            tree->removeEntry(folder);
            if (GTreeEntry* leaf = tree->addEntry(parent, moved, text.text16(), index))
                leaf->setFlags(GTreeEntry::kFolder, false);
            else
                moved->releaseRef();
        }
    }
    return added;
}

// ---------------------------------------------------------------------------
// The dialog

PSelectParamDialog::PSelectParamDialog(MAutomationTrackEvent* lane)
    : UModalDialog(Rect(0, 0, kWidth, kHeight), 0, paramSelectionText(u"Add Parameter")), track(lane)
{
    if (track) track->retain();
    tree = new GTree(paramSelectionText(u"Parameter"), nullptr, GTree::kTakeData);
    informer = new GParamTreeInformer(tree);
    tree->releaseRef(); // the informer keeps it
    GTreeEntry* root = tree->getRootEntry();
    if (root) root->setFlags(GTreeEntry::kFolder | GTreeEntry::kFilled, true);
    MDataNode* parent = track ? track->getParentNode() : nullptr;
    auto* node = parent && parent->isA("MAutomationNode") ? static_cast<MAutomationNode*>(parent) : nullptr;
    if (node && root) buildTree(tree, root, node->getTrackDevice(0));
    tree->setAllOpen(true);

    UScheme* scheme = UModalDialog::getScheme();
    if (!scheme) scheme = UScheme::getDefault();
    const int32 m = scheme ? scheme->getMetric(UScheme::kMargin) : 8;
    const int32 buttons = scheme ? scheme->getMetric(UScheme::kButtonHeight) : 20;
    constexpr int32 kLabelHeight = 16;
    auto* label = new ULabel(URect(m, m, kWidth - m, m + kLabelHeight), paramSelectionText(u"Parameter:"));
    label->setAttachment(kAttachLeft | kAttachTop | kAttachRight);
    addView(label);
    const int32 top = m + kLabelHeight + m / 2;
    treeView =
        new GTreeView(Rect(m, top, kWidth - m, kHeight - 2 * m - buttons), informer,
                      GTreeViewer::kMultiSelect | GTreeViewer::kHideRoot | GTreeViewer::kAllOpen, 0, 0);
    treeView->setAttachment(kAttachAll);
    addView(treeView);
    addButtons();
    addHelpButton(kHelpTopic);
    setSizeLimits(Rect(250, 300, 500, 750));
}

PSelectParamDialog::~PSelectParamDialog()
{
    if (informer) informer->releaseRef();
    if (track) track->releaseRef();
}

void PSelectParamDialog::collectChosen(std::vector<PParameterDescription*>& out) const
{
    GTreeViewer* viewer = treeView ? treeView->getTreeViewer() : nullptr;
    GTreeSelection* selection = viewer ? viewer->getTreeSelection() : nullptr;
    if (!selection) return;
    std::vector<GTreeEntry*> entries;
    CmIterator* walk = selection->newEntryIterator();
    while (CmObject* element = walk->next())
        entries.push_back(static_cast<GTreeEntry*>(element));
    delete walk;
    for (GTreeEntry* entry : entries)
        paramSelectionCollect(entry, out);
}

bool PSelectParamDialog::applyChoice()
{
    MDataNode* parent = track ? track->getParentNode() : nullptr;
    if (!parent || !parent->isA("MAutomationNode")) return false;
    auto* node = static_cast<MAutomationNode*>(parent);
    std::vector<PParameterDescription*> chosen;
    collectChosen(chosen);
    PParameterDescription* first = nullptr;
    for (PParameterDescription* parameter : chosen)
    {
        MAutomationTrackEvent* lane = node->findTrackEvent(parameter->getTag(), parameter->getNode());
        if (lane && (lane->isAppended() || lane->canHide())) continue;
        if (!lane)
        {
            lane = node->createTrackEvent(parameter->getTag(), parameter->getNode());
            if (!lane) continue;
            lane->setShown(false);
        }
        if (!first) first = parameter;
    }
    if (first)
        if (CmObject* controller = track->peekController())
        {
            auto* message = new FMessage("SelectTrack");
            message->setInt("Tag", first->getTag());
            message->setObject("Device", first->getNode(), 0);
            if (FMessenger* messenger = FMessenger::instance())
                messenger->postMessage(controller, message, false);
            else
                message->releaseRef();
        }
    return true;
}

void PSelectParamDialog::update(CmObject* sender, int32 message)
{
    if (sender && sender->isA("UValue"))
    {
        const int32 tag = static_cast<UValue*>(sender)->getTag();
        if (tag == kCancelTag)
        {
            close();
            return;
        }
        if (tag == kOkTag)
        {
            if (!applyChoice()) return;
            setModalAnswer(kOkTag);
            close();
            return;
        }
    }
    UModalDialog::update(sender, message);
}
