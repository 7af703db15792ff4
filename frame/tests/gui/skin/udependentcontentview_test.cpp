/*
 * Checks a view that holds content built from a named template and builds it again when its
 * subject sends change notice 1. One test drives rebuilds through the subject, one asks for names
 * that lead to no content, and one wraps a content view that exists already. The subject is a bare
 * counted object, which a test creates first and lets go of last, after the views that refer to
 * it.
 */
#include "gui/skin/udependentcontentview.h"

#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ubaseview.h"
#include "platform/display/display.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

namespace DependentContentTesting
{

using R = Veltraxon::Rect;

class Subject : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
};

TEST(DependentContentTest, EachChangeOfTheSubjectBuildsTheContentAgainInItsPlace)
{
    QuivraTesting::SkinTemplate skin("DependentRows", "size='0,0,80,30'",
                                     "<view name='Inner' size='0,0,80,30'/>");
    auto* subject = new Subject;
    auto* parent = new UView(R(0, 0, 400, 300));
    auto* view = new UDependentContentView(R(10, 20, 200, 200), subject, "DependentRows", nullptr, nullptr);
    parent->addView(view);
    UView* first = view->getContent();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view->countSubViews(), 1);
    EXPECT_EQ(first->getFrameRect(), R(0, 0, 80, 30));
    // Rectangles are left, top, right, bottom. The origin (10, 20) stays and the 80 by 30 content
    // sets the rest: 10 + 80 = 90 and 20 + 30 = 50.
    EXPECT_EQ(view->getFrameRect(), R(10, 20, 90, 50)) << "fitted to the content";
    // The content placed elsewhere stays there across rebuilds.
    first->setFrameRect(R(5, 6, 85, 36), false);
    std::vector<UView*> seen;
    for (int i = 0; i < 3; ++i)
    {
        subject->changed(1);
        seen.push_back(view->getContent());
        EXPECT_EQ(view->getContent()->getFrameRect(), R(5, 6, 85, 36)) << "rebuild " << i;
        EXPECT_EQ(view->countSubViews(), 1);
    }
    EXPECT_NE(seen[0], first) << "a new content each time";

    UView* before = view->getContent();
    subject->changed(11);
    EXPECT_EQ(view->getContent(), before) << "other notices change nothing";
    parent->release();
    subject->releaseRef();
}

TEST(DependentContentTest, ATemplateThatBuildsNothingLeavesAnEmptyViewInPlace)
{
    auto* subject = new Subject;
    auto* view =
        new UDependentContentView(R(10, 20, 200, 200), subject, "NoSuchDependentTemplate", nullptr, nullptr);
    EXPECT_EQ(view->getContent(), nullptr);
    // Without content the frame shrinks to its origin, so right and bottom equal left and top.
    EXPECT_EQ(view->getFrameRect(), R(10, 20, 10, 20));
    auto* sectioned =
        new UDependentContentView(R(0, 0, 50, 50), subject, "DependentRows", nullptr, "Nowhere");
    EXPECT_EQ(sectioned->getContent(), nullptr) << "no sub-description of that name";
    view->release();
    sectioned->release();
    // The one count left is the reference the test got from new.
    EXPECT_EQ(subject->getRefCount(), 1) << "the views let go of the subject";
    subject->releaseRef();
}

TEST(DependentContentTest, TheWrapperTakesTheContentsPlaceAndAttachment)
{
    auto* subject = new Subject;
    auto* content = new UBaseView(R(30, 40, 130, 90));
    content->setTemplateName(u"DependentRows");
    content->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
    auto* wrapper = new UDependentContentView(content, subject);
    EXPECT_EQ(wrapper->getFrameRect(), R(30, 40, 130, 90));
    // The content keeps its size, 130 - 30 = 100 by 90 - 40 = 50, but moves to the wrapper's
    // origin.
    EXPECT_EQ(content->getFrameRect(), R(0, 0, 100, 50));
    EXPECT_EQ(wrapper->getAttachment(), UView::kAttachLeft | UView::kAttachBottom);
    EXPECT_EQ(content->getAttachment(), UView::kAttachAll);
    EXPECT_EQ(std::u16string(wrapper->getTemplateName().text16()), u"DependentRows");
    EXPECT_EQ(wrapper->getContent(), content);
    // The content is not released here, because the wrapper holds it.
    wrapper->release();
    subject->releaseRef();
}

} // namespace DependentContentTesting
