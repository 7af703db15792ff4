#pragma once
// What the tree viewer tests share: a viewer that records the notices its
// informer sends it, a small tree of named folders and leaves with an
// informer that records what the viewers ask, and two viewers on it in a
// shown headless window.

#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/uwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace TreeViewTesting
{

// A tree viewer that records every entry notice it hears (and then handles
// it), optionally in a window of the test's choice. Made without an informer
// of its own, it only joins the informer's viewers, so that building it
// neither opens nor fills the tree.
class RecordingTreeViewer : public GTreeViewer
{
public:
    RecordingTreeViewer(const URect& rect, GTreeInformer* joined) : GTreeViewer(rect, nullptr, 0), joined(joined)
    {
        if (joined) joined->addViewer(this);
    }
    ~RecordingTreeViewer() override
    {
        if (joined) joined->removeViewer(this);
    }

    struct Update
    {
        GTreeEntry* entry;
        int32 flags;
        bool windowLocked;
    };
    void update(CmObject* sender, int32 message) override
    {
        if (sender && sender->isA("GTreeEntry"))
        {
            UWindow* window = getWindow();
            updates.push_back({static_cast<GTreeEntry*>(sender), message, window && window->isDeferredDrawing()});
        }
        GTreeViewer::update(sender, message);
    }
    using GTreeViewer::update;
    UWindow* getWindow() override { return testWindow ? testWindow : GTreeViewer::getWindow(); }

    void setWindowForTesting(UWindow* window) { testWindow = window; }
    const std::vector<Update>& getUpdates() const { return updates; }

private:
    GTreeInformer* joined;
    UWindow* testWindow = nullptr;
    std::vector<Update> updates;
};

// An informer that records what the viewers ask of it.
class RecordingTreeInformer : public GTreeInformer
{
public:
    RecordingTreeInformer(GTree* tree, uint32 flags) : GTreeInformer(tree, flags) {}
    CmObject* clone() const override { return nullptr; }

    void selectionChanged(GTreeViewerBase* viewer) override { selectionNotices.push_back(viewer); }
    bool setupColumns(CmObject* object, UColumnList& list, int32 flag) override
    {
        setups.push_back({object, flag});
        return columnSetup ? columnSetup(object, list, flag) : false;
    }
    void mouseOver(GTreeEntry* entry, int32 row, int32 column) override { tips.push_back({entry, row, column}); }
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 mode) override
    {
        cellClicks.push_back({entry, column, mode});
        return cellClick ? cellClick(entry, cell, column, viewer, mode) : false;
    }
    int64 saveFocus(GTreeEntry* entry) override { return focusKey ? focusKey(entry) : 0; }
    GTreeEntry* restoreFocus(GTreeEntry* folder, int64 key) override
    {
        return focusByKey ? focusByKey(folder, key) : nullptr;
    }
    CmObject* resolveObject(CmObject* object) override { return mapObject ? mapObject(object) : nullptr; }
    int32 compareEntries(GTreeEntry* a, GTreeEntry* b) override
    {
        if (onCompare) onCompare();
        return GTreeInformer::compareEntries(a, b);
    }

    struct Setup
    {
        CmObject* object;
        int32 flag;
    };
    struct Tip
    {
        GTreeEntry* entry;
        int32 row, column;
    };
    struct CellClick
    {
        GTreeEntry* entry;
        int32 column, mode;
    };
    std::vector<CellClick> cellClicks;
    std::function<bool(GTreeEntry*, const URect&, int32, GTreeViewerBase*, int32)> cellClick;
    std::function<int64(GTreeEntry*)> focusKey;
    std::function<GTreeEntry*(GTreeEntry*, int64)> focusByKey;
    std::function<CmObject*(CmObject*)> mapObject;
    std::function<void()> onCompare;
    std::vector<GTreeViewerBase*> selectionNotices;
    std::vector<Setup> setups;
    std::vector<Tip> tips;
    std::function<bool(CmObject*, UColumnList&, int32)> columnSetup;
};

// The pixels a viewer draws while it draws into a bitmap of its own size.
class ViewPixels
{
public:
    explicit ViewPixels(UView* view) : view(view)
    {
        bitmap = new UDIBitmap(UPoint(view->getWidth(), view->getHeight()), 32);
        resume();
    }
    ~ViewPixels()
    {
        finish();
        bitmap->releaseRef();
    }
    ViewPixels(const ViewPixels&) = delete;
    ViewPixels& operator=(const ViewPixels&) = delete;

    void resume()
    {
        if (drawing) return;
        auto* offscreen = new ViewCreateOffscreen(bitmap);
        view->setDrawDevice(offscreen);
        offscreen->releaseRef();
        drawing = true;
    }
    void drawAll()
    {
        resume();
        view->draw(Veltraxon::Rect(0, 0, view->getWidth(), view->getHeight()));
    }
    // 0xRRGGBB.
    uint32 at(int32 x, int32 y)
    {
        finish();
        const uint8* p = bitmap->getPixel(x, y);
        return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
    }
    UDIBitmap* getBitmap()
    {
        finish();
        return bitmap;
    }

private:
    void finish()
    {
        if (!drawing) return;
        view->setDrawDevice(nullptr);
        drawing = false;
    }

    UView* view;
    UDIBitmap* bitmap = nullptr;
    bool drawing = false;
};

// A window that keeps the rectangles invalidated in it.
class InvalidationWindow : public UWindow
{
public:
    InvalidationWindow() : UWindow(URect(0, 0, 300, 300), u"trees") {}
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        invalidated.push_back(URect(r));
        return UWindow::invalidRect(r);
    }
    // The union of what was invalidated since the last clear; false for none.
    bool dirty(URect& out) const
    {
        if (invalidated.empty()) return false;
        out = invalidated.front();
        for (const URect& r : invalidated)
            out.join(r);
        return true;
    }
    std::vector<URect> invalidated;
};

// A tree of named entries without data objects:
//   Root
//     Alpha        (folder: a1, a2)
//     Beta         (folder: b1)
//     gamma        (leaf)
// and two tree viewers of one informer in a window that draws at once.
class TreeViewFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        tree = new GTree(u"Root", nullptr, 0);
        informer = new RecordingTreeInformer(tree, 0);
        tree->releaseRef(); // the informer holds it
        root = tree->getRootEntry();
        alpha = folder(root, u"Alpha");
        a1 = leaf(alpha, u"a1");
        a2 = leaf(alpha, u"a2");
        beta = folder(root, u"Beta");
        b1 = leaf(beta, u"b1");
        gamma = leaf(root, u"gamma");
        window = new InvalidationWindow;
        window->setUpdateLocked(false);
    }
    void TearDown() override
    {
        for (UView* view : views)
        {
            if (view->getParent()) view->getParent()->removeView(view);
            view->releaseRef();
        }
        window->release();
        informer->releaseRef();
    }

    GTreeEntry* folder(GTreeEntry* parent, const char16* name)
    {
        GTreeEntry* entry = tree->addEntry(parent, name, -1);
        entry->setFlags(GTreeEntry::kFolder, true);
        return entry;
    }
    GTreeEntry* folderEntry(GTreeEntry* parent, const char16* name) { return folder(parent, name); }
    GTreeEntry* leaf(GTreeEntry* parent, const char16* name)
    {
        GTreeEntry* entry = tree->addEntry(parent, name, -1);
        entry->setFlags(GTreeEntry::kFolder, false);
        return entry;
    }
    // A tree viewer of the informer in the window (kept for tear-down).
    GTreeViewer* makeViewer(uint32 options, const URect& frame = URect(0, 0, 200, 150), bool inWindow = true)
    {
        auto* viewer = new GTreeViewer(frame, informer, options);
        keep(viewer, inWindow);
        return viewer;
    }
    GFolderViewer* makeFolderViewer(GTreeViewer* partner, const URect& frame = URect(0, 0, 200, 150))
    {
        auto* viewer = new GFolderViewer(frame, partner);
        keep(viewer, true);
        return viewer;
    }
    // The window takes the creation reference of a view it holds; tear-down
    // takes it back.
    void keep(UView* view, bool inWindow)
    {
        if (inWindow) window->addView(view);
        views.push_back(view);
    }
    std::vector<GTreeEntry*> rows(GTreeViewerBase* viewer)
    {
        std::vector<GTreeEntry*> out;
        if (GTreeRowIterator* walk = viewer->newRowIterator())
        {
            while (GTreeEntry* entry = walk->next())
                out.push_back(entry);
            delete walk;
        }
        return out;
    }
    std::vector<GTreeEntry*> selected(GTreeViewerBase* viewer)
    {
        std::vector<GTreeEntry*> out;
        CmIterator* walk = viewer->getTreeSelection()->newEntryIterator();
        while (CmObject* element = walk->next())
            out.push_back(static_cast<GTreeEntry*>(element));
        delete walk;
        return out;
    }

    GTree* tree = nullptr;
    RecordingTreeInformer* informer = nullptr;
    GTreeEntry* root = nullptr;
    GTreeEntry* alpha = nullptr;
    GTreeEntry* a1 = nullptr;
    GTreeEntry* a2 = nullptr;
    GTreeEntry* beta = nullptr;
    GTreeEntry* b1 = nullptr;
    GTreeEntry* gamma = nullptr;
    InvalidationWindow* window = nullptr;
    std::vector<UView*> views;
};

} // namespace TreeViewTesting
