/*
 * Builds the scrolling frames around tree and folder viewers, and joins them into an explorer with
 * a divider and an optional path line. The scroll views hold no tree state: they look up their
 * content view on each call and forward sizes, columns, points and rows to it. In the explorer the
 * folder viewer gets the tree viewer as its partner, so the tree pane has to exist first. The path
 * line observes the folder viewer and reads the current folder from that partner.
 */
#include "gui/tree/gtreeview.h"

#include "gui/graphics/udrawport.h"
#include "gui/layout/useparatorview.h"
#include "gui/schemes/uscheme.h"
#include "base/strings/utranslator.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ucolumnview.h"

using Veltraxon::Point;
using Veltraxon::Rect;

// ---------------------------------------------------------------------------
// GTreeViewBase

GTreeViewBase::GTreeViewBase(const Rect& frame, uint64 scrollStyle, int32 /*scrollArgument*/)
    : UScrollView(frame, nullptr, scrollStyle | kTransparentClient)
{
}

// The content view is looked up and its class checked each time, so callers must expect null while
// no content is set or when it is some other view.
GTreeViewerBase* GTreeViewBase::getViewer() const
{
    UView* content = getContentView();
    return content && content->isA("GTreeViewerBase") ? static_cast<GTreeViewerBase*>(content) : nullptr;
}

bool GTreeViewBase::onSize(const Rect& oldContent)
{
    const bool answer = UScrollView::onSize(oldContent);
    // The base class has already applied the new size here, so comparing the old height with the
    // current one tells the viewer whether the height changed. A change of width alone passes
    // false.
    if (GTreeViewerBase* viewer = getViewer(); viewer && isAttached())
        viewer->updateScrollSize(false, oldContent.getHeight() != getSizeRect().getHeight());
    return answer;
}

// Header and viewer get the same list, so that titles and cells agree on the columns.
void GTreeViewBase::setColumnList(UColumnList* list)
{
    if (UView* header = getHeaderView(); header && header->isA("UColumnView"))
        static_cast<UColumnView*>(header)->setColumnList(list);
    if (GTreeViewerBase* viewer = getViewer()) viewer->setColumnList(list);
}

// Passing false leaves an existing header in place. The content view must be set beforehand, since
// without a viewer nothing happens.
void GTreeViewBase::showColumnHeader(bool on)
{
    if (!on) return;
    GTreeViewerBase* viewer = getViewer();
    if (!viewer) return;
    // The header below is built from the viewer's list, so an empty one is made when there is
    // none. The creation reference is dropped once the viewer has the list.
    if (!viewer->getColumnList())
    {
        auto* list = new UColumnList(3);
        viewer->setColumnList(list);
        list->releaseRef();
    }
    // The header scrolls with the content.
    treeViewFlags |= kHeaderShown;
    setStyle(getStyle() | kHeaderScrolls);
    const int32 height = UScheme::getDefault()->getMetric(UScheme::kColumnHeaderHeight);
    setHeaderView(new UColumnView(Rect(0, 0, getWidth(), height), viewer->getColumnList(), viewer));
}

GTreeEntry* GTreeViewBase::getCurrentFolder() const
{
    GTreeViewerBase* viewer = getViewer();
    return viewer && viewer->isA("GTreeViewer") ? static_cast<GTreeViewer*>(viewer)->getCurrentFolder() : nullptr;
}

// Converts by way of global coordinates and overwrites the point, even when the answer is false
// because it falls outside the viewer. Only a missing viewer leaves it untouched.
bool GTreeViewBase::toViewer(Point& where) const
{
    GTreeViewerBase* viewer = getViewer();
    if (!viewer) return false;
    auto* self = const_cast<GTreeViewBase*>(this);
    self->localToGlobal(where);
    viewer->globalToLocal(where);
    URect local;
    viewer->getLocalRect(local);
    return local.pointInside(where);
}

bool GTreeViewBase::entryAtPoint(const Point& where, GTreeEntry*& entry, int32& row)
{
    // Works on a copy, so the caller's point keeps its own coordinates.
    Point p = where;
    GTreeViewerBase* viewer = getViewer();
    return viewer && toViewer(p) && viewer->entryAtPoint(p, entry, row);
}

int32 GTreeViewBase::getItemAt(const Point& where)
{
    GTreeEntry* entry = nullptr;
    int32 row = -1;
    return entryAtPoint(where, entry, row) ? row : -1;
}

// Highlighting means moving the viewer's focus to the row. Switching off does nothing, as does a
// negative or unknown row.
void GTreeViewBase::setItemHighlight(int32 item, bool on)
{
    GTreeViewerBase* viewer = getViewer();
    if (!viewer || item < 0 || !on) return;
    GTreeRowInfo info(item);
    if (viewer->findRow(info)) viewer->setFocusRow(info, true);
}

int32 GTreeViewBase::getCurrentItem()
{
    GTreeViewerBase* viewer = getViewer();
    return viewer ? viewer->rowOfEntry(viewer->getFocusEntry()) : -1;
}

bool GTreeViewBase::handleTreeClick(const Point& where)
{
    return GTreeViewerBase::clickExpanderFromScrollView(this, where);
}

// ---------------------------------------------------------------------------

GTreeView::GTreeView(const Rect& frame, GTreeInformer* informer, uint32 options, uint64 scrollStyle,
                     int32 scrollArgument)
    : GTreeViewBase(frame, scrollStyle | ((options & GTreeViewerBase::kColumnHeader) ? kHeader : 0), scrollArgument)
{
    // The viewer starts at the origin of the scroll view: a frame of (10, 20, 110, 220) gives it
    // (0, 0, 100, 200).
    setContentView(new GTreeViewer(Rect(0, 0, frame.right - frame.left, frame.bottom - frame.top), informer, options));
    // Has to follow setContentView, because the header takes its columns from the viewer.
    showColumnHeader((options & GTreeViewerBase::kColumnHeader) != 0);
    // A transparent viewer's pixels cannot be moved by a scroll.
    if (options & GTreeViewerBase::kTransparent)
    {
        treeViewFlags |= kNoImmediateScroll;
        setStyle(getStyle() | kNeverMovePixels);
    }
}

GTreeViewer* GTreeView::getTreeViewer() const
{
    GTreeViewerBase* viewer = getViewer();
    return viewer && viewer->isA("GTreeViewer") ? static_cast<GTreeViewer*>(viewer) : nullptr;
}

GFolderView::GFolderView(const Rect& frame, GTreeViewer* partner, uint64 scrollStyle, int32 scrollArgument)
    : GTreeViewBase(frame, scrollStyle, scrollArgument)
{
    setContentView(new GFolderViewer(Rect(0, 0, frame.right - frame.left, frame.bottom - frame.top), partner));
    // Here the header is chosen by the scroll style, not by viewer options as in GTreeView.
    showColumnHeader((scrollStyle & kHeader) != 0);
}

GFolderViewer* GFolderView::getFolderViewer() const
{
    GTreeViewerBase* viewer = getViewer();
    return viewer && viewer->isA("GFolderViewer") ? static_cast<GFolderViewer*>(viewer) : nullptr;
}

// ---------------------------------------------------------------------------
// GExplorerView

GExplorerView::GExplorerView(const Rect& frame, GTreeInformer* informer, const char16* title, bool withTitleBar,
                             int32 treeWidth, int32 scrollArgument)
    : UView(frame, title)
{
    const int32 width = frame.right - frame.left;
    const int32 height = frame.bottom - frame.top;
    // A positive treeWidth fixes the tree pane and the folder pane gets the rest: 600 wide with
    // 200 gives 200 and 400. Zero or less halves the width, 300 and 300.
    const int32 treePane = treeWidth > 0 ? treeWidth : width / 2;
    const int32 folderPane = treeWidth > 0 ? width - treeWidth : width / 2;
    const uint32 treeOptions = title ? (0x1 | GTreeViewerBase::kColumnHeader) : 0x1;
    treeView = new GTreeView(Rect(0, 0, treePane, height), informer, treeOptions, 19, scrollArgument);
    if (title)
    {
        // Replaces the empty list that the tree view made for its header with one holding the
        // title column, and then gives up the creation reference.
        auto* list = new UColumnList(3);
        list->addColumn(50, title, -1, 0);
        treeView->setColumnList(list);
        list->releaseRef();
    }
    addView(treeView);
    GTreeViewer* partner = treeView->getTreeViewer();
    // The title bar takes the top 20 units, so the folder view starts below it. The scroll style
    // is 17, plus 8 with a title and plus 2 with a title bar, which makes 27 with both.
    if (withTitleBar)
        folderView = new GFolderView(Rect(0, 20, folderPane, height), partner, title ? 27 : 19, scrollArgument);
    else
        folderView = new GFolderView(Rect(0, 0, folderPane, height), partner, title ? 25 : 17, scrollArgument);
    folderView->setAttachment(kAttachAll);
    if (withTitleBar)
    {
        titleView = new GFolderTitleView(Rect(0, 0, folderPane, 20), folderView->getFolderViewer());
        titleView->setAttachment(kAttachLeft | kAttachTop | kAttachRight);
    }
    // The container sits at treePane, which is why the folder and title views inside it count from
    // 0. The divider then separates the tree view from the container as a whole.
    auto* container = new UView(Rect(treePane, 0, width, height));
    container->addView(folderView);
    if (titleView) container->addView(titleView);
    addView(container);
    divider = new USeparatorView(treeView, container, 256);
    addView(divider);
}

// ---------------------------------------------------------------------------
// GFolderTitleView

namespace
{
const char16* folderTitleLabel()
{
    // Static, so the returned text stays valid after the call.
    static UTranslatedString label(u"Viewing: ");
    return label.getText();
}
} // namespace

GFolderTitleView::GFolderTitleView(const Rect& frame, GFolderViewer* observed) : UView(frame), viewer(observed)
{
    URect inset;
    // Called for contentRect, which it sets as a side effect; the returned rectangle is not used.
    updateSizeRect(inset);
    if (viewer)
    {
        // The reference keeps the viewer alive as long as this view is registered with it. The
        // destructor undoes both in reverse order, unregistering while the viewer is still held.
        viewer->retain();
        viewer->addDependent(this);
        refresh();
    }
}

GFolderTitleView::~GFolderTitleView()
{
    if (viewer)
    {
        viewer->removeDependent(this);
        viewer->releaseRef();
        viewer = nullptr;
    }
}

URect& GFolderTitleView::updateSizeRect(URect& out)
{
    const int32 width = getFrameRect().getWidth();
    const int32 height = getFrameRect().getHeight();
    // A frame 200 wide and 20 high gives (2, 2, 199, 18).
    contentRect = URect(2, 2, width - 1, height - 2);
    out = contentRect;
    return out;
}

void GFolderTitleView::update(CmObject* sender, int32 message)
{
    // Any other message from the observed viewer rereads the path, whatever it reports.
    if (sender && sender == viewer && message != GTreeViewerBase::kTreeViewDestroyed) refresh();
}

// Without a partner, current folder, tree or path it returns early and the previous title stays on
// display.
void GFolderTitleView::refresh()
{
    GTreeViewer* partner = viewer ? viewer->getPartner() : nullptr;
    GTreeEntry* folder = partner ? partner->getCurrentFolder() : nullptr;
    GTree* tree = viewer ? viewer->getTree() : nullptr;
    if (!folder || !tree) return;
    Veltraxon::String path;
    if (!tree->getPath(folder, path, u'\\', nullptr)) return;
    setTitle(path.text16());
    // The label in front of the path does not change, so repainting starts at kLabelWidth.
    redrawRect(Rect(kLabelWidth, 0, getFrameRect().getWidth(), getFrameRect().getHeight()));
}

// The title holds only the path; the translated label is put in front each time the text is asked
// for.
Veltraxon::String GFolderTitleView::getText() const
{
    Veltraxon::String text(folderTitleLabel());
    text.append(getTitle().text16());
    return text;
}

bool GFolderTitleView::drawBackground(const Rect&)
{
    UDrawPort port(this);
    UScheme::getDefault()->drawFrame(&port, URect(1, 1, getFrameRect().getWidth(), getFrameRect().getHeight() - 1),
                                     3, 0);
    return true;
}

bool GFolderTitleView::draw(const Rect& update)
{
    UDrawPort port(this);
    if (UBrush* brush = getBackgroundBrush())
    {
        port.setBrush(*brush);
        port.fillRect(update);
    }
    UScheme* scheme = UScheme::getDefault();
    URect text;
    getLocalRect(text);
    text.left += scheme->getMetric(0);
    // A local font, so that setting the colour leaves the scheme's font as it is.
    UFont font(scheme->getFont(1));
    font.setColor(UColor(0));
    port.setFont(font);
    const Veltraxon::String shown = getText();
    port.drawString(shown.text16(), text, UDrawDevice::kAlignLeft, 0);
    // Each visible child is drawn whole in its own coordinates, not just the part inside the
    // update rectangle.
    for (UView* child : subViews())
        if (child->isShown()) child->draw(Rect(0, 0, child->getWidth(), child->getHeight()));
    return true;
}
