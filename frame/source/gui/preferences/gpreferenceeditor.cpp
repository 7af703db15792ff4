#include "gui/preferences/gpreferenceeditor.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/ufont.h"
#include "gui/preferences/gpreference.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ucolumnview.h"
#include "gui/windows/uframe.h"

#include <algorithm>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

const char16* prefEditorText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

UScheme* prefEditorScheme()
{
    UScheme* scheme = UModalDialog::getScheme();
    return scheme ? scheme : UScheme::getDefault();
}

GPreference* prefEditorPreference(const GTreeEntry* entry)
{
    CmObject* object = entry ? entry->getDataObject() : nullptr;
    return object && object->isA("GPreference") ? static_cast<GPreference*>(object) : nullptr;
}

bool prefEditorCounted(const GTreeEntry* entry, const GTreeEntry* root)
{
    return entry != root && (entry->hasSubEntries() || entry->hasFlags(GTreeEntry::kFolder));
}

void prefEditorEachPreference(GTree* tree, void (*action)(GPreference&))
{
    if (!tree) return;
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (GPreference* preference = prefEditorPreference(entry)) action(*preference);
}

bool prefEditorHasDataBelow(const GTreeEntry* entry)
{
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        if (sub->getDataObject()) return true;
    return false;
}

// A control of the dialog whose value reports to it with `tag`.
UView* prefEditorControl(GPreferenceEditor* editor, int32 kind, const URect& rect, const char16* title, int32 tag,
                         bool fitted)
{
    auto* value = new UValue;
    value->setImmediateNotify(true);
    value->setFormatter(editor, tag, false);
    UView* control = prefEditorScheme()->createControl(kind, rect, prefEditorText(title), 1, value);
    value->releaseRef();
    if (control && fitted) control->sizeToFit(0, 0);
    return control;
}

} // namespace

// ---------------------------------------------------------------------------
// GTreePrefInformer

const char16* GTreePrefInformer::getTitle(CmObject* object)
{
    if (object && object->isA("GPreference")) return static_cast<GPreference*>(object)->getName().text16();
    return nullptr;
}

bool GTreePrefInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32)
{
    if (column != kStoreColumn) return false;
    if (entry && entry->hasFlags(GPreferenceManager::kMarked))
    {
        URect box(rect.left, rect.top, rect.left + 30, rect.top + 8);
        box.bound(rect);
        prefEditorScheme()->drawCross(&port, box, UColor(kCrossColor));
    }
    return true;
}

bool GTreePrefInformer::onCellClick(GTreeEntry* entry, const URect&, int32 column, GTreeViewerBase* viewer, int32)
{
    if (column != kStoreColumn || !entry) return false;
    const bool marked = !entry->hasFlags(GPreferenceManager::kMarked);
    entry->setFlags(GPreferenceManager::kMarked, marked);
    GTree* served = getTree();
    GTreeEntry* below = UController::instance().getModifiers() != 0 && served ? served->getRootEntry() : entry;
    if (served)
    {
        GTreeIterator walk(served, below, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* sub = walk.next())
            if (sub != entry && sub->hasFlags(GTreeEntry::kFolder)) sub->setFlags(GPreferenceManager::kMarked, marked);
    }
    if (viewer) viewer->invalidate();
    return true;
}

// ---------------------------------------------------------------------------
// GPreferenceEditor

GPreferenceEditor::GPreferenceEditor(GPreferenceManager* preferenceManager, int32 focusIndex)
    : UModalDialog(Rect(0, 0, 550, 350), 0x430F3, prefEditorText(u"Preferences")), manager(preferenceManager),
      tree(preferenceManager ? preferenceManager->getTree() : nullptr)
{
    UScheme* scheme = prefEditorScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    const int32 buttonHeight = scheme->getMetric(UScheme::kButtonHeight);

    // Content: everything but the button row, following all edges.
    URect content(m, m, getWidth() - m, getHeight() - buttonHeight - 2 * m);
    contentFrame = new UFrame(content, 2, nullptr);
    contentFrame->setAttachment(kAttachAll);

    auto* informer = new GTreePrefInformer(tree, 7);
    const URect treeRect(m, m, m + kTreeWidth, content.getHeight() - m);
    auto* treeView = new GTreeView(treeRect, informer, 11, 19, 16);
    treeScroll = treeView;
    treeView->setAttachment(kAttachTop | kAttachBottom);
    viewer = treeView->getTreeViewer();
    if (viewer)
    {
        viewer->retain();
        viewer->setOptions(viewer->getOptions() | GTreeViewerBase::kNoIcons);
        viewer->addDependent(this);
    }
    informer->releaseRef();
    contentFrame->addView(treeView);
    if (viewer)
    {
        viewer->updateScrollSize(true, true);
        const int32 wanted = viewer->getFrameRect().getWidth() + m;
        if (wanted > treeView->getWidth())
        {
            URect wider = treeView->getFrameRect();
            wider.right += wanted - treeView->getWidth();
            treeView->setFrameRect(wider, false);
        }
    }

    const int32 right = treeView->getFrameRect().right + m;
    titleDisplay = new UTextDisplay(URect(right, m, content.getWidth() - m, m + 25), 2, nullptr, nullptr, 0);
    titleDisplay->setAttachment(kAttachLeft | kAttachRight);
    // The light title stands on the scheme's header band, not on the field's
    // white.
    titleDisplay->setBackgroundBrush(UBrush(scheme->getColor(UScheme::kPreferenceHeader)));
    UFont titleFont = scheme->getFont(6);
    titleFont.setColor(UColor(3));
    titleDisplay->setFont(titleFont);
    contentFrame->addView(titleDisplay);
    pageFrame = new UFrame(URect(right, m + 25 + m, content.getWidth() - m, content.getHeight() - m), 3, nullptr);
    pageFrame->setAttachment(kAttachAll);
    contentFrame->addView(pageFrame);

    if (manager && manager->isPresetsEnabled())
    {
        FPresetList* list = FPresetPool::instance().findList(Veltraxon::ConstString(u"Configurations"), 2);
        if (list) presetValue = new UPresetListValue(manager, list, UPresetListValue::kAttributesMode);
    }
    if (presetValue)
    {
        const int32 rowHeight = buttonHeight + 3 * m;
        const int32 top = content.bottom;
        // The dialog grows first: the row follows the bottom edge once added.
        setSize(Point(getWidth(), getHeight() + rowHeight));
        auto* row = new UFrame(URect(0, top, getWidth(), top + rowHeight), 2, nullptr);
        row->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
        int32 x = m;
        const int32 y = m;
        auto* label = new ULabel(URect(x, y, x + 50, y + buttonHeight), prefEditorText(u"Preference Presets"));
        row->addView(label);
        x += 50 + m;
        auto* menu = new UOptionMenu(URect(x, y, x + 110, y + scheme->getMetric(UScheme::kDataFieldHeight)),
                                     presetValue, 0x10003);
        row->addView(menu);
        x += 110 + m;
        const struct
        {
            const char16* title;
            int32 tag;
        } buttons[] = {{u"Store", kStorePresetTag}, {u"Rename", kRenamePresetTag}, {u"Delete", kDeletePresetTag}};
        for (const auto& button : buttons)
            if (UView* control = prefEditorControl(this, UScheme::kTextButton,
                                                   URect(x, y, x + scheme->getMetric(2), y + buttonHeight),
                                                   button.title, button.tag, true))
            {
                control->setAttachment(kAttachLeft | kAttachBottom);
                row->addView(control);
                x = control->getFrameRect().right + m;
            }
        if (UView* check = prefEditorControl(this, UScheme::kCheckBox,
                                             URect(x, y, x + 200, y + buttonHeight),
                                             u"Store marked preferences only", kMarkedOnlyTag, true))
            row->addView(check);
        addView(row);
    }

    addView(contentFrame);
    addHelpButton(u"preferences");

    // "Apply" and "Defaults" left of the room the OK and Cancel row takes.
    int32 edge = getWidth() - 2 * m - scheme->getMetric(2);
    if (getStyle() & kResizableMark) edge -= scheme->getMetric(6);
    edge -= scheme->getMetric(2) + m;
    const int32 rowTop = getHeight() - m - buttonHeight;
    const struct
    {
        const char16* title;
        int32 tag;
    } bottom[] = {{u"Apply", kApplyTag}, {u"Defaults", kDefaultsTag}};
    for (const auto& button : bottom)
        if (UView* control = prefEditorControl(this, UScheme::kTextButton,
                                               URect(0, rowTop, scheme->getMetric(2), rowTop + buttonHeight),
                                               button.title, button.tag, true))
        {
            const int32 width = control->getFrameRect().getWidth();
            control->setFrameRect(URect(edge - width, rowTop, edge, rowTop + buttonHeight), false);
            control->setAttachment(kAttachRight | kAttachBottom);
            addView(control);
            edge -= width + m;
        }
    addButtons(kOkTag, kCancelTag, nullptr);

    prefEditorEachPreference(tree, [](GPreference& preference) { preference.setInEditor(false); });
    if (focusIndex == -1)
    {
        focusIndex = 0;
        if (FDefaultPool* pool = FDefaultPool::instance()) pool->getInt(kSettingsGroup, kFocusKey, focusIndex);
    }
    if (tree && viewer)
    {
        GTreeEntry* root = tree->getRootEntry();
        GTreeEntry* first = nullptr;
        GTreeEntry* chosen = nullptr;
        int32 index = 0;
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* entry = walk.next())
        {
            if (!prefEditorCounted(entry, root)) continue;
            if (!first) first = entry;
            if (index++ == focusIndex)
            {
                chosen = entry;
                break;
            }
        }
        if (!chosen) chosen = first;
        if (chosen)
        {
            viewer->setFocusEntry(chosen, false, true);
            update(viewer, 1);
        }
    }
    setSizeLimits(URect(500, 300, 50000, 50000));
}

GPreferenceEditor::~GPreferenceEditor()
{
    prefEditorEachPreference(tree,
                             [](GPreference& preference)
                             {
                                 preference.closeView();
                                 preference.setInEditor(false);
                             });
    // The shown page goes back from the frame; the cache holds the rest.
    if (currentPage && pageFrame && currentPage->getParent() == pageFrame)
    {
        pageFrame->removeView(currentPage);
        currentPage->releaseRef();
    }
    currentPage = nullptr;
    for (auto& [entry, page] : pages)
        if (page) page->releaseRef();
    pages.clear();
    if (viewer)
    {
        viewer->removeDependent(this);
        GTreeEntry* focus = viewer->getFocusEntry();
        const int32 index = focus ? countFolders(tree, focus) : 0;
        if (FDefaultPool* pool = FDefaultPool::instance()) pool->setInt(kSettingsGroup, kFocusKey, index);
        viewer->releaseRef();
        viewer = nullptr;
    }
    if (presetValue) presetValue->releaseRef();
    presetValue = nullptr;
    if (manager) manager->setStoreMarkedOnly(false);
}

int32 GPreferenceEditor::countFolders(GTree* counted, const GTreeEntry* upTo)
{
    if (!counted) return 0;
    GTreeEntry* root = counted->getRootEntry();
    int32 index = 0;
    GTreeIterator walk(counted, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
    {
        if (entry == upTo) return index;
        if (prefEditorCounted(entry, root)) ++index;
    }
    return index;
}

UView* GPreferenceEditor::getTreeView() const
{
    return treeScroll;
}

void GPreferenceEditor::run(GPreferenceManager* manager, int32 focusIndex)
{
    auto* editor = new GPreferenceEditor(manager, focusIndex);
    // The keys move through the tree from the start.
    if (editor->getViewer()) editor->setFocus(editor->getViewer());
    editor->runModal();
    editor->releaseRef();
}

void GPreferenceEditor::update(CmObject* sender, int32 message)
{
    if (sender && sender == viewer)
    {
        if (message == 1 && pageFrame) showFocus();
        return;
    }
    if (sender && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        onControl(value->getTag(), value->getValue());
        return;
    }
    UModalDialog::update(sender, message);
}

void GPreferenceEditor::onControl(int32 tag, int32 value)
{
    switch (tag)
    {
    case kCancelTag:
        setModalAnswer(kCancelTag);
        close();
        return;
    case kOkTag:
    case kApplyTag:
    {
        UWaitCursor waiting;
        applyEdited();
        if (tag == kOkTag)
        {
            if (manager) manager->saveAll();
            if (FDefaultPool* pool = FDefaultPool::instance()) pool->save(false);
            setModalAnswer(kOkTag);
            close();
        }
        return;
    }
    case kDefaultsTag:
        revertFocus();
        return;
    case kStorePresetTag:
        if (presetValue) presetValue->storePreset(nullptr);
        return;
    case kRenamePresetTag:
        if (presetValue) presetValue->renamePreset();
        return;
    case kDeletePresetTag:
        if (presetValue) presetValue->removePreset();
        return;
    case kMarkedOnlyTag:
        setMarkMode(value > 0);
        return;
    default:
        return;
    }
}

void GPreferenceEditor::revertFocus()
{
    GTreeEntry* focus = viewer ? viewer->getFocusEntry() : nullptr;
    if (!focus) return;
    if (GPreference* preference = prefEditorPreference(focus))
    {
        if (!preference->isSection()) preference->revert();
        return;
    }
    for (GTreeEntry* sub = focus->firstSubEntry(); sub; sub = sub->nextSibling())
        if (GPreference* section = prefEditorPreference(sub); section && section->isSection()) section->revert();
}

bool GPreferenceEditor::notify(FMessage& message)
{
    if (message.isMessage("Interpret"))
        if (auto* action = static_cast<GAction*>(message.getObject("Action")))
            if (action->isA("GAction") && action->isAction("File", "Preferences"))
            {
                setModalAnswer(kCancelTag);
                close();
                return true;
            }
    return UModalDialog::notify(message);
}

void GPreferenceEditor::applyEdited()
{
    prefEditorEachPreference(tree,
                             [](GPreference& preference)
                             {
                                 if (preference.isInEditor()) preference.apply();
                             });
}

void GPreferenceEditor::showFocus()
{
    if (currentPage)
    {
        pageFrame->removeView(currentPage);
        currentPage->releaseRef();
        currentPage = nullptr;
    }
    GTreeEntry* focus = viewer ? viewer->getFocusEntry() : nullptr;
    if (!focus)
    {
        titleDisplay->setText(Veltraxon::String(u""));
        if (!tree || !viewer) return;
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* entry = walk.next())
            if (entry->getDataObject() || prefEditorHasDataBelow(entry))
            {
                viewer->setFocusEntry(entry, false, true);
                update(viewer, 1);
                return;
            }
        return;
    }

    UScheme* scheme = prefEditorScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    // The path below the root, joined by "-".
    GTreeEntry* root = tree ? tree->getRootEntry() : nullptr;
    std::vector<const GTreeEntry*> chain;
    for (const GTreeEntry* step = focus; step && step != root; step = step->getParentEntry())
        chain.push_back(step);
    Veltraxon::String title;
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
    {
        if (step != chain.rbegin()) title.append(u"-");
        const char16* text = GPreferenceManager::getEntryTitle(*step);
        title.append(text ? text : u"");
    }
    titleDisplay->setText(title);
    UFont font = scheme->getFont(6);
    const int32 extraWidth =
        std::max(0, font.getStringWidth(title.text16()) + 2 * m - titleDisplay->getFrameRect().getWidth());

    UView* page = nullptr;
    bool made = false;
    const URect frame(0, 0, pageFrame->getWidth(), pageFrame->getHeight());
    if (auto found = pages.find(focus); found != pages.end())
    {
        page = found->second;
        if (page && page->getAttachment() == kAttachAll) page->setFrameRect(frame, false);
    }
    else
    {
        page = buildPage(focus, frame);
        if (!page)
        {
            auto* label = new ULabel(URect(m, m, m + 100, m + scheme->getMetric(UScheme::kButtonHeight)),
                                     prefEditorText(u"Select an entry..."), 0x11);
            label->sizeToFit(0, 0);
            page = label;
        }
        pages[focus] = page;
        made = true;
    }
    if (made)
    {
        const int32 missingWidth = std::max(extraWidth, page->getFrameRect().right - pageFrame->getWidth());
        const int32 missingHeight = std::max(0, page->getFrameRect().bottom - pageFrame->getHeight());
        if (missingWidth > 0 || missingHeight > 0)
        {
            setSize(Point(getWidth() + std::max(0, missingWidth), getHeight() + missingHeight));
            if (missingHeight > 0) GTreeViewerBase::trackingAborted = true;
        }
    }
    if (page)
    {
        // The frame takes this reference; removing hands it back.
        page->retain();
        pageFrame->addView(page);
        currentPage = page;
    }
}

UView* GPreferenceEditor::buildPage(GTreeEntry* entry, const URect& rect)
{
    if (!entry) return nullptr;
    UScheme* scheme = prefEditorScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    if (!entry->getDataObject() && prefEditorHasDataBelow(entry))
    {
        std::vector<GPreference*> sections;
        for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        {
            GPreference* preference = prefEditorPreference(sub);
            if (!preference || !preference->isSection()) continue;
            // Stable: before the first one whose key compares greater.
            auto place = std::find_if(sections.begin(), sections.end(), [&](GPreference* held)
                                      { return held->getSortKey().compareAt(0, preference->getSortKey()) > 0; });
            sections.insert(place, preference);
        }
        UView* holder = nullptr;
        int32 top = m;
        for (GPreference* section : sections)
        {
            const URect row(m, top, rect.getWidth() - 2 * m, top + scheme->getMetric(UScheme::kDataFieldHeight));
            UView* view = section->createView(row);
            if (!view) continue;
            section->setInEditor(true);
            if (!holder) holder = new UView(Rect(0, 0, rect.getWidth(), rect.getHeight()));
            holder->addView(view);
            top = view->getFrameRect().bottom + m;
        }
        if (holder) holder->sizeToFit(m, m);
        return holder;
    }
    if (GPreference* preference = prefEditorPreference(entry))
    {
        UView* page = preference->createView(rect);
        if (page) preference->setInEditor(true);
        return page;
    }
    return nullptr;
}

void GPreferenceEditor::setMarkMode(bool on)
{
    UView* scroll = getTreeView();
    if (!scroll || !scroll->isA("GTreeView") || !viewer || on == markMode) return;
    auto* treeView = static_cast<GTreeView*>(scroll);
    setUpdateLocked(true);
    UPoint size;
    getSize(size);
    auto* list = new UColumnList(3);
    const int32 widthChange = on ? kStoreColumnWidth : -kStoreColumnWidth;
    if (on)
    {
        list->addColumn(viewer->getFrameRect().getWidth(), prefEditorText(u"Preferences"), 50);
        list->addColumn(kStoreColumnWidth, prefEditorText(u"Store"), kStoreColumnWidth);
        treeView->setStyle(treeView->getStyle() | 0x48);
        auto* header = new UColumnView(
            Rect(0, 0, treeView->getWidth(), prefEditorScheme()->getMetric(UScheme::kColumnHeaderHeight)), list,
            viewer);
        treeView->setHeaderView(header); // takes over the reference
        viewer->setOptions(viewer->getOptions() | GTreeViewerBase::kColumnLines | GTreeViewerBase::kRowLines);
        if (GTreeInformer* informer = viewer->getInformer())
            informer->setOptions(GTreeViewerBase::kInformerNoCellActions, false);
        if (manager) manager->setStoreMarkedOnly(true);
    }
    else
    {
        // The scroll view hands the child's reference back without releasing it.
        UView* header = treeView->getHeaderView();
        treeView->setHeaderView(nullptr);
        if (header) header->releaseRef();
        treeView->setStyle(treeView->getStyle() & ~uint64(0x48));
        viewer->setOptions(viewer->getOptions() & ~(GTreeViewerBase::kColumnLines | GTreeViewerBase::kRowLines));
        if (GTreeInformer* informer = viewer->getInformer())
            informer->setOptions(GTreeViewerBase::kInformerNoCellActions, true);
        if (manager) manager->setStoreMarkedOnly(false);
    }
    treeView->setColumnList(list);
    list->releaseRef();
    // The window first (the page side follows its right edge), then the tree
    // view, its right-hand siblings moving along.
    setSize(Point(size.x + widthChange, size.y));
    URect frame = treeView->getFrameRect();
    frame.right += widthChange;
    treeView->setFrameRect(frame, false);
    for (UView* sibling : {static_cast<UView*>(titleDisplay), static_cast<UView*>(pageFrame)})
    {
        URect moved = sibling->getFrameRect();
        moved.left += widthChange;
        sibling->setFrameRect(moved, false);
    }
    markMode = on;
    setUpdateLocked(false);
    refresh(0);
}
