// More GUI stand-ins: trees with entries and selection, views in windows,
// popups, modal windows, update locks, value boxes and text edits.

#include "base/containers/cmarray.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/umodalwindow.h"
#include "gui/windows/upanel.h"
#include "gui/windows/upopupwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A view of the given class that counts the invalidations asked of it.
template <class View>
struct InvalidationCounting : View
{
    using View::View;
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        ++invalidations;
        return View::invalidRect(r);
    }
    int32 invalidations = 0;
};

struct Listener : CmObject
{
    ~Listener() override
    {
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* sender, int32 code) override { notices.push_back({sender, code}); }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        return answer;
    }
    std::vector<std::pair<CmObject*, int32>> notices;
    std::vector<std::string> messages;
    bool answer = true;
};

// A tree of numbers: n has the children n * 10 + 1 ... n * 10 + 3 below 100.
} // namespace

TEST(UWindow, ViewsKnowTheirWindowAndScreenPlaceAndWindowsCloseOnRequest)
{
    auto* window = new UWindow(URect{100, 50, 500, 450}, 0, u"Window");
    auto* panel = new UView(URect{10, 20, 110, 120});
    auto* label = new InvalidationCounting<ULabel>(URect{5, 5, 50, 15}, u"1");
    panel->addView(label);
    window->addView(panel);
    EXPECT_EQ(label->getWindow(), window);
    UPoint point{1, 2};
    label->localToGlobal(point);
    EXPECT_EQ(point, (UPoint{116, 77}));
    label->setTitle(u"2");
    EXPECT_EQ(label->invalidations, 1);

    // An update lock puts back what it found (a new window is locked until
    // its first draw).
    window->setUpdateLocked(false);
    {
        UWindowUpdateLock lock(label, true);
        EXPECT_TRUE(window->isUpdateLocked());
        EXPECT_TRUE(lock.wasUpdating());
    }
    EXPECT_FALSE(window->isUpdateLocked());
    EXPECT_EQ(label->invalidations, 2);

    // The focus view goes with the view; removing hands the reference back.
    UController::instance().setFocusView(label);
    EXPECT_TRUE(label->isFocusView());
    EXPECT_TRUE(panel->removeView(label));
    EXPECT_EQ(label->getParent(), nullptr);
    EXPECT_EQ(UController::instance().getFocusView(), label);
    label->releaseRef();
    EXPECT_EQ(UController::instance().getFocusView(), nullptr);

    UDesktop::addWindow(window);
    Listener watcher;
    window->addDependent(&watcher);
    window->activate();
    EXPECT_TRUE(window->isActive());
    FMessenger::instance()->postMessage(window, new FMessage("closeWindow"), true);
    UController::instance().idle();
    EXPECT_EQ(watcher.notices, (std::vector<std::pair<CmObject*, int32>>{{window, 2}}));
    EXPECT_EQ(UDesktop::getActiveWindow(), nullptr);
}

TEST(UDesktop, CollectsTheViewsOfAClassWindowByWindowWithAttachedWindowsAfterTheirHost)
{
    auto* first = new UWindow(URect{0, 0, 400, 300}, 0, u"First");
    auto* panel = new UView(URect{0, 0, 200, 100});
    auto* nested = new ULabel(URect{0, 0, 50, 15}, u"nested");
    panel->addView(nested);
    first->addView(panel);
    auto* beside = new ULabel(URect{0, 20, 50, 35}, u"beside");
    first->addView(beside);
    auto* attached = new UPanel(URect{0, 0, 100, 100}, 0, u"Attached");
    auto* inAttached = new ULabel(URect{0, 0, 50, 15}, u"attached");
    attached->addView(inAttached);
    first->addAttachedWindow(attached);
    auto* second = new UPanel(URect{0, 0, 100, 100}, 0, u"Second");
    auto* inSecond = new ULabel(URect{0, 0, 50, 15}, u"second");
    second->addView(inSecond);
    UDesktop::addWindow(first);
    UDesktop::addWindow(second);

    // Added to what the list already holds.
    CmArray found(0, 10);
    found.add(first);
    EXPECT_EQ(UDesktop::collectViews("ULabel", found), 4);
    // Front to back: the window added last comes first.
    const std::vector<CmObject*> labels{first, inSecond, nested, beside, inAttached};
    ASSERT_EQ(found.count(), 5);
    for (int32 i = 0; i < found.count(); ++i)
        EXPECT_EQ(found.at(i), labels[static_cast<size_t>(i)]) << i;

    // A window is one of the views of its class.
    found.removeAll();
    EXPECT_EQ(UDesktop::collectViews("UPanel", found), 2);
    EXPECT_EQ(found.at(0), second);
    EXPECT_EQ(found.at(1), attached);
    found.removeAll();
    EXPECT_EQ(UDesktop::collectViews(nullptr, found), 0);

    second->close();
    first->close();
    EXPECT_EQ(UDesktop::collectViews("ULabel", found), 0);
}

TEST(UPopupWindow, HoldsOneViewAndFitsItsSize)
{
    auto* popup = new UPopupWindow(URect{40, 60, 41, 61}, 0x1800);
    auto* content = new UView(URect{7, 7, 207, 107});
    popup->setContentView(content);
    EXPECT_EQ(popup->getFrameRect(), (URect{40, 60, 240, 160}));
    EXPECT_EQ(content->getFrameRect(), (URect{0, 0, 200, 100}));
    EXPECT_EQ(popup->getFlags(), 0x1800);
    popup->setContentFocus(content);
    EXPECT_EQ(popup->getContentFocus(), content);
    auto* host = new UWindow(URect{0, 0, 10, 10}, 0, nullptr);
    host->addAttachedWindow(popup);
    EXPECT_EQ(popup->getHost(), host);
    host->releaseRef();

    EXPECT_EQ(UWaitCursor::getDepth(), 0);
    {
        UWaitCursor wait;
        UWaitCursor none(false);
        EXPECT_EQ(UWaitCursor::getDepth(), 1);
    }
    EXPECT_EQ(UWaitCursor::getDepth(), 0);
}

TEST(UPopupWindow, TheContentKeepsItsSizeWhicheverSidesItFollows)
{
    struct Case
    {
        const char* name;
        URect popupFrame;
        uint16 attachment;
    };
    const Case cases[] = {
        {"fixed, small popup", URect{40, 60, 41, 61}, 0},
        {"all sides, small popup", URect{40, 60, 41, 61}, UView::kAttachAll},
        {"right and bottom, small popup", URect{40, 60, 41, 61}, UView::kAttachRight | UView::kAttachBottom},
        {"all sides, popup without area", URect(), UView::kAttachAll},
        {"all sides, large popup", URect{40, 60, 640, 460}, UView::kAttachAll},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* popup = new UPopupWindow(c.popupFrame, 0);
        auto* content = new UView(URect{7, 7, 207, 107});
        content->setAttachment(c.attachment);
        popup->setContentView(content);
        EXPECT_EQ(content->getFrameRect(), (URect{0, 0, 200, 100}));
        EXPECT_EQ(popup->getFrameRect(), (URect{c.popupFrame.left, c.popupFrame.top, c.popupFrame.left + 200,
                                                c.popupFrame.top + 100}));
        EXPECT_EQ(popup->getFirstSubView(), content);
        popup->releaseRef();
    }
}

namespace
{

// What the user saw of the last modal window: whether it was on screen, its
// title, frame and content.
struct ModalSeen
{
    int32 runs = 0;
    bool shown = false;
    std::u16string title;
    URect frame;
    UView* content = nullptr;
};
ModalSeen modalSeen;

void seeModal(UModalWindow& window)
{
    ++modalSeen.runs;
    modalSeen.shown = window.isAttached();
    modalSeen.title = window.getTitle().text16() ? window.getTitle().text16() : u"";
    modalSeen.frame = window.getFrameRect();
    modalSeen.content = window.getFirstSubView();
}

} // namespace

TEST(UModalWindow, ShowsItsViewToTheRunnerAndClosesAtOnceWithoutOne)
{
    for (const bool withRunner : {true, false})
    {
        SCOPED_TRACE(withRunner ? "runner" : "no runner");
        modalSeen = ModalSeen();
        const UModalWindow::Runner before = UModalWindow::setRunner(withRunner ? &seeModal : nullptr);
        auto* window = new UModalWindow(URect{0, 0, 1, 1}, u"Quivra");
        auto* content = new UView(URect{7, 7, 607, 257});
        window->setContentView(content);
        EXPECT_EQ(content->getFrameRect(), (URect{0, 0, 600, 250}));
        window->runModal();
        EXPECT_FALSE(window->isAttached());
        EXPECT_EQ(UModalWindow::setRunner(before), withRunner ? &seeModal : nullptr);
        EXPECT_EQ(modalSeen.runs, withRunner ? 1 : 0);
        if (withRunner)
        {
            EXPECT_TRUE(modalSeen.shown);
            EXPECT_EQ(modalSeen.title, u"Quivra");
            EXPECT_EQ(modalSeen.frame, (URect{0, 0, 600, 250}));
            EXPECT_EQ(modalSeen.content, content);
        }
        window->releaseRef();
    }
}

TEST(UGuiDescription, ElementsOfARegisteredControlClassGetThatControl)
{
    UGuiDescription::registerTemplate(
        "StandInLabels", {new FViewNode(FViewNode::kView, "label", "StandInLabel", URect{0, 0, 10, 10}),
                          new FViewNode(FViewNode::kView, "plain", "Nothing", URect{0, 0, 5, 5})});
    UControlClass::registerCreator("StandInLabel",
                                   [](FViewNode* node, IController*) -> UView*
                                   { return new ULabel(node->getRect(), u"made"); });
    UView* views = UGuiDescription::createView("StandInLabels", nullptr);
    ASSERT_NE(views, nullptr);
    EXPECT_TRUE(views->getSubView(0)->isA("ULabel"));
    EXPECT_FALSE(views->getSubView(1)->isA("ULabel"));
    views->releaseRef();
    UControlClass::registerCreator("StandInLabel", nullptr);
    UGuiDescription::removeTemplate("StandInLabels");
}
