/*
 * Shows a model's remote items as a table, one row per item with its title and three paths. The
 * panel builds the list and its matrix definition; the definition reads cells straight from the
 * model when they are drawn, so it keeps no copy of them. It registers as a dependent of the
 * model, and a change message leads through update() to refresh(), which sets the row count and
 * fits the window's height.
 */
#include "remote/premoteitemdebugbrowser.h"

#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"
#include "remote/premoteitem.h"
#include "remote/premoteviewscontroller.h"
#include "remote/remotetext.h"

#include <algorithm>

namespace
{

// Refers to the panel made last, without owning it.
PRemoteItemDebugBrowserPanel* gDebugBrowser = nullptr;

// The sum of the four column widths given in the panel's constructor; change both together.
constexpr int32 kDebugBrowserWidth = 160 + 160 + 350 + 160;
constexpr int32 kDebugBrowserHeader = 20;

// Slashes turn into blanks for display, so "channel/eq/gain" is shown as "channel eq gain". The
// result is not a path that can be looked up.
Veltraxon::String debugBrowserText(const std::string& text)
{
    std::string blanks = text;
    std::replace(blanks.begin(), blanks.end(), '/', ' ');
    Veltraxon::String out;
    out.fromUtf8(blanks.c_str());
    out.toWideString();
    return out;
}

} // namespace

PRemoteItemDebugBrowserMatrixDef::PRemoteItemDebugBrowserMatrixDef(PRemoteViewsModel* model) : model(model)
{
    model->retain();
    model->addDependent(this);
}

// Signs off before giving up the reference, since the release may destroy the model.
PRemoteItemDebugBrowserMatrixDef::~PRemoteItemDebugBrowserMatrixDef()
{
    model->removeDependent(this);
    model->releaseRef();
}

void PRemoteItemDebugBrowserMatrixDef::update(CmObject* sender, int32 code)
{
    if (sender == model && code == 1) refresh();
}

void PRemoteItemDebugBrowserMatrixDef::refresh()
{
    UMatrixView* list = getView();
    if (!list) return;
    list->setRowCount(model->countItems());
    // The row count is set above even when there is no window yet; only the resizing needs one.
    UWindow* window = list->getWindow();
    if (!window) return;
    URect frame = window->getFrameRect();
    const URect area = UDesktop::getWorkArea();
    const int32 wanted = model->countItems() * kRowHeight + kDebugBrowserHeader + 2;
    // Ten rows need 10 * kRowHeight + 22. The lower bound leaves space for one row under the
    // header when the model is empty.
    frame.bottom = frame.top + std::max(kRowHeight + kDebugBrowserHeader, wanted);
    // A long list stops at the lower edge of the work area. A work area without height is ignored,
    // as it would squash the window.
    if (area.getHeight() > 0) frame.bottom = std::min(frame.bottom, area.bottom);
    window->setFrameRect(frame, true);
    list->redrawRow(-1);
}

Veltraxon::String PRemoteItemDebugBrowserMatrixDef::cellText(int32 column, int32 row) const
{
    PRemoteItem* item = model->getItem(row);
    if (!item) return {};
    switch (column)
    {
    case 0:
    {
        // A copy, because toWideString() changes the string it is called on.
        Veltraxon::String title = item->getTitle();
        title.toWideString();
        return title;
    }
    case 1: return debugBrowserText(item->getUserPath());
    case 2: return debugBrowserText(item->getViewPath());
    case 3: return debugBrowserText(item->getValuePath() ? item->getValuePath()->getPath() : std::string());
    default: return {};
    }
}

// A row without an item also answers true and draws nothing. Colour 0 marks items that are
// present, colour 9 the others.
bool PRemoteItemDebugBrowserMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    PRemoteItem* item = model->getItem(row);
    if (!item) return true;
    UFont font = UScheme::current()->getFont(5);
    // Black rather than white (standard colour 1): the list's ground is white.
    font.setColor(UColor(item->isPresent() ? 0 : 9));
    port.setFont(font);
    const Veltraxon::String text = cellText(column, row);
    if (!text.isEmpty()) port.drawString(text.text16(), cell, UDrawDevice::kAlignLeft, 3);
    return true;
}

// The controller must not be null, as its model is read here.
PRemoteItemDebugBrowserPanel::PRemoteItemDebugBrowserPanel(PRemoteViewsController* controller)
    : UPanel(URect(0, 0, kDebugBrowserWidth, 200), 0, RemoteText::translated(u"Debug Remote Items"))
{
    setController(static_cast<CmObject*>(controller));
    auto* columns = new UColumnList;
    columns->addColumn(160, RemoteText::translated(u"Title"));
    columns->addColumn(160, RemoteText::translated(u"User Path"));
    columns->addColumn(350, RemoteText::translated(u"View Path"));
    columns->addColumn(160, RemoteText::translated(u"Value Path"));
    auto* definition = new PRemoteItemDebugBrowserMatrixDef(controller->getModel());
    list = new UMatrixView(URect(0, 0, getWidth(), getHeight()), UScrollView::kHeader, definition, columns,
                           kDebugBrowserHeader, 0);
    list->setRowHeight(PRemoteItemDebugBrowserMatrixDef::kRowHeight);
    list->setAttachment(uint16(UView::kAttachAll));
    addView(list);
    gDebugBrowser = this;
    // Has to follow the making of the list, because refresh() does nothing without a view.
    definition->refresh();
}

PRemoteItemDebugBrowserPanel::~PRemoteItemDebugBrowserPanel()
{
    // A later panel may have taken the pointer over, and closing an older one must not clear it.
    if (gDebugBrowser == this) gDebugBrowser = nullptr;
}

// Null while no panel exists.
PRemoteItemDebugBrowserPanel* PRemoteItemDebugBrowserPanel::peek()
{
    return gDebugBrowser;
}
