// A controller's pointer to a view that may go first: it forgets a view that
// is destroyed, watches a view once however often it is set, lets go of a
// replaced view unreleased, and a copy holds the view with a reference of
// its own.

#include "gui/views/fviewpointer.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

namespace
{

// Counts the change notices (code 1) its view sends.
class CountingPointer : public FViewPointer<UView>
{
public:
    using FViewPointer<UView>::FViewPointer;
    void update(CmObject* sender, int32 code) override
    {
        if (code == 1) ++changes;
        FViewPointer<UView>::update(sender, code);
    }
    int32 changes = 0;
};

UView* newView()
{
    return new UView(URect(0, 0, 10, 10));
}

} // namespace

TEST(ViewPointer, AViewDestroyedWhileWatchedIsForgottenAndNeverReleased)
{
    UView* view = newView();
    view->addRef(); // the holder's
    auto* holder = new FViewPointer<UView>(view);
    EXPECT_EQ(holder->get(), view);
    view->releaseRef();
    view->releaseRef(); // the view goes while the holder still watches it
    EXPECT_EQ(holder->get(), nullptr);
    // Releasing the gone view here would be a use after free.
    holder->releaseRef();
}

TEST(ViewPointer, TheHolderReleasesTheReferenceItTookOverWhenItGoes)
{
    UView* view = newView();
    view->addRef();
    {
        FViewPointer<UView> holder(view);
        EXPECT_EQ(view->getRefCount(), 2) << "no reference added when set";
    }
    EXPECT_EQ(view->getRefCount(), 1);
    view->changed(1); // nobody watches a freed holder
    view->releaseRef();
}

TEST(ViewPointer, SettingTheSameViewTwiceWatchesItOnce)
{
    UView* view = newView();
    view->addRef();
    auto* holder = new CountingPointer(view);
    holder->set(view);
    EXPECT_EQ(view->getRefCount(), 2);
    view->changed(1);
    EXPECT_EQ(holder->changes, 1);
    holder->releaseRef();
    EXPECT_EQ(view->getRefCount(), 1);
    view->releaseRef();
}

TEST(ViewPointer, SettingAnotherViewStopsWatchingTheFirstWithoutReleasingIt)
{
    UView* first = newView();
    UView* second = newView();
    first->addRef();
    auto* holder = new CountingPointer(first);
    holder->set(second);
    EXPECT_EQ(holder->get(), second);
    EXPECT_EQ(first->getRefCount(), 2) << "the first view's reference stays the caller's to settle";
    first->changed(1);
    EXPECT_EQ(holder->changes, 0);
    second->changed(1);
    EXPECT_EQ(holder->changes, 1);
    first->releaseRef();
    first->releaseRef();
    EXPECT_EQ(holder->get(), second) << "the first view's end is no longer the holder's business";
    // The holder took over the second view's only reference.
    holder->releaseRef();
}

TEST(ViewPointer, ACopyWatchesTheSameViewWithAReferenceOfItsOwn)
{
    UView* view = newView();
    view->addRef();
    auto* original = new CountingPointer(view);
    auto* copy = static_cast<FViewPointer<UView>*>(original->clone());
    EXPECT_EQ(copy->get(), view);
    EXPECT_EQ(view->getRefCount(), 3);
    original->releaseRef();
    EXPECT_EQ(view->getRefCount(), 2);
    EXPECT_EQ(copy->get(), view);
    view->releaseRef();
    copy->releaseRef();
}

TEST(ViewPointer, ACopyForgetsTheViewWhenItGoesToo)
{
    UView* view = newView();
    auto* original = new FViewPointer<UView>(view); // takes the creation reference
    FViewPointer<UView> copy(*original);
    original->set(nullptr);
    original->releaseRef();
    EXPECT_EQ(view->getRefCount(), 2);
    view->releaseRef();
    view->releaseRef();
    EXPECT_EQ(copy.get(), nullptr);
}
