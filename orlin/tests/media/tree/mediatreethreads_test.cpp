// The location tree while a worker thread changes scan states: the notices
// arrive on the worker, the GUI thread meanwhile expands, renames and
// selects, and controllers come and go. ThreadSanitizer runs these.

#include "mediatreetesting.h"

#include "media/scanner/scanstates.h"
#include "media/tree/mediatreeinformer.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/uview.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace WzMedia;
using MediaTreeTesting::LibraryTree;

namespace
{

// The worker touches only `states`, `kicks`, `stop` and `rounds` directly; the tests drive the
// tree, the views and the controllers from their own thread. Members are destroyed in reverse
// order, so `folder` outlives `tree` and `states`, and `tree` takes its path from `folder`, which
// must stay declared above it.
class MediaTreeThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        states.includeFolder(folder.path, false);
        kicks = folder.at("Library/Drums/Kicks");
    }
    void TearDown() override
    {
        // The worker has to be joined before the last delivery, or it could still change states
        // afterwards. This also covers a test left early by a failed ASSERT, since destroying a
        // joinable std::thread terminates the program.
        stopWorker();
        deliver();
        UPlatformDisplay::set(nullptr);
    }
    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    // Excludes and includes Kicks again and again until stopped.
    void startWorker()
    {
        worker = std::thread(
            [this]
            {
                for (int round = 0; !stop.load(); ++round)
                {
                    // Even rounds exclude and odd rounds include, so 200 rounds make 100 changes
                    // each way. The counter rises after the change, so a counted round is a
                    // finished one.
                    if (round % 2 == 0)
                        states.excludeFolder(kicks, false);
                    else
                        states.includeFolder(kicks, false);
                    rounds.fetch_add(1);
                }
            });
    }
    void stopWorker()
    {
        // The flag is read only between rounds, so a round under way still completes and is
        // counted. A second call, as from TearDown, does nothing more because the thread is no
        // longer joinable.
        stop.store(true);
        if (worker.joinable()) worker.join();
    }
    // The worker's rounds, not a time: a busy machine only takes longer.
    bool workerDid(int wanted) const { return rounds.load() >= wanted; }
    // The view comes back through the reference so that the test can check it for null. Controller
    // and view both go to `dispose` afterwards.
    static MediaTreeController* makeController(ScanStates& states, Node* root, UView*& view)
    {
        auto* controller = new MediaTreeController(&states);
        controller->setRootNode(root);
        FViewNode node(FViewNode::kView, MediaTreeController::kTreeViewName, nullptr, URect(0, 0, 260, 200));
        view = controller->createView(MediaTreeController::kTreeViewName, &node);
        return controller;
    }
    static void dispose(MediaTreeController* controller, UView* view)
    {
        if (view) view->releaseRef();
        // Deferred updates are cancelled while the controller still exists, before its reference
        // is given up.
        FDependencies::instance()->cancelDeferred(controller);
        controller->releaseRef();
    }

    Platform::HeadlessDisplay display;
    QuivraTesting::TempFolder folder{"mediatreethreads"};
    LibraryTree tree{folder.path};
    ScanStates states{false};
    std::string kicks;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
};

TEST_F(MediaTreeThreadsTest, ScanNoticesFromAWorkerWhileTheGuiThreadExpandsAndRenames)
{
    UView* view = nullptr;
    MediaTreeController* controller = makeController(states, tree.root, view);
    ASSERT_NE(view, nullptr);
    controller->getTree()->fillAll();
    auto* informer = static_cast<MediaTreeInformer*>(controller->getViewer()->getInformer());
    startWorker();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int passes = 0;
    // Runs until both threads have done 200 passes; the deadline only keeps a stalled worker from
    // hanging the test.
    while ((!workerDid(200) || passes < 200) && std::chrono::steady_clock::now() < deadline)
    {
        ++passes;
        // Pass 1 collapses Drums, names it Percussion and selects keys; pass 3 selects Samples
        // instead. The cycles of two and three give six combinations before they repeat.
        tree.drums->expand(passes % 2 == 0);
        tree.library->expand(true);
        GTreeEntry* drums = controller->findEntry(tree.drums);
        ASSERT_NE(drums, nullptr);
        informer->renameObject(drums, passes % 2 ? u"Percussion" : u"Drums");
        controller->selectPath(Veltraxon::String(passes % 3 ? "Library/keys" : "Samples"), false);
        informer->summaryOf(tree.kicks);
        informer->summaryOf(tree.drums);
        deliver();
        FDependencies::instance()->flushDeferred(controller);
    }
    stopWorker();
    ASSERT_TRUE(workerDid(200)) << "the worker stalled";
    deliver();
    // The last notice reached the tree: the summary follows the state.
    const bool excluded = (states.getState(kicks) & kScanStateMask) == kScanExcluded;
    // The expected value depends on where the worker stopped: after 200 rounds the last one
    // included Kicks, after 201 it excluded it.
    EXPECT_EQ(informer->summaryOf(tree.kicks).allExcluded, excluded);
    dispose(controller, view);
}

TEST_F(MediaTreeThreadsTest, ControllersComeAndGoWhileAWorkerChangesStates)
{
    startWorker();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int made = 0;
    while ((!workerDid(100) || made < 30) && std::chrono::steady_clock::now() < deadline)
    {
        UView* view = nullptr;
        MediaTreeController* controller = makeController(states, tree.root, view);
        ++made;
        controller->getTree()->fillAll();
        // Odd controllers get their notices delivered before they go, even ones do not.
        if (made % 2) deliver();
        // Half of them go with a notice still queued: it must find nothing.
        dispose(controller, view);
    }
    stopWorker();
    EXPECT_TRUE(workerDid(100)) << "the worker stalled";
    deliver();
    // The root outlives every controller made here, so it must not keep a pointer to the last one.
    EXPECT_EQ(tree.root->getTreeController(), nullptr);
}

} // namespace
