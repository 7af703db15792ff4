#pragma once
// What the tree viewer tests share: a viewer that records the notices its
// informer sends it, a small tree of named folders and leaves with an
// informer that records what the viewers ask, and two viewers on it in a
// shown headless window.

#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/uwindow.h"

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

} // namespace TreeViewTesting
