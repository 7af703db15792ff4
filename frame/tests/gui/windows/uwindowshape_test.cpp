#include "gui/windows/uwindowshape.h"

#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

using Veltraxon::FUID;
using Veltraxon::IWindowShape;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

int shapesGone = 0;

class CountedShape : public UWindowShape
{
protected:
    ~CountedShape() override { shapesGone++; }
};

class WindowShapeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        shapesGone = 0;
    }
    void TearDown() override { UPlatformDisplay::set(nullptr); }

    Platform::HeadlessDisplay display;
};

} // namespace

TEST_F(WindowShapeTest, QueriesAnswerTheTwoIdentifiersAndKeepTheCountForOthers)
{
    IWindowShape* shapes[] = {new UWindowShape, new UComplexWindowShape};
    const FUID other = FUID::fromHex("0123456789ABCDEF0123456789ABCDEF");
    for (IWindowShape* shape : shapes)
    {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(shape->queryInterface(other, &out), Veltraxon::kNoInterface);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(shape->addRef(), 2u) << "a refused query took a reference";

        EXPECT_EQ(shape->queryInterface(IWindowShape::iid, &out), Veltraxon::kResultOk);
        EXPECT_EQ(out, shape);
        EXPECT_EQ(shape->queryInterface(Veltraxon::FUnknown::iid, &out), Veltraxon::kResultOk);
        EXPECT_EQ(shape->release(), 3u);
        EXPECT_EQ(shape->release(), 2u);
        EXPECT_EQ(shape->release(), 1u);
        EXPECT_EQ(shape->release(), 0u);
    }
}

TEST_F(WindowShapeTest, TheLastReferenceOfAComplexShapeReleasesEveryArea)
{
    auto* shape = new UComplexWindowShape;
    shape->addArea(new CountedShape, UView::kAttachLeft | UView::kAttachTop, nullptr);
    shape->addArea(new CountedShape, UView::kAttachRight | UView::kAttachBottom, nullptr);
    ASSERT_EQ(shape->getAreaView()->countSubViews(), 2);
    shape->addRef();
    shape->release();
    EXPECT_EQ(shapesGone, 0);
    shape->release();
    EXPECT_EQ(shapesGone, 2);
}

TEST_F(WindowShapeTest, AnAreaAttachedRightAndBottomKeepsItsOffsetFromTheCornerAfterAResize)
{
    auto* shape = new UComplexWindowShape;
    const Point offset(-20, -10);
    shape->addArea(new UWindowShape, UView::kAttachRight | UView::kAttachBottom, &offset);
    shape->addArea(new UWindowShape, UView::kAttachLeft | UView::kAttachTop, nullptr);
    UView* corner = shape->getAreaView()->getSubView(0);
    UView* origin = shape->getAreaView()->getSubView(1);
    EXPECT_EQ(corner->getFrameRect(), (URect{80, 90, 80, 90}));
    EXPECT_EQ(corner->getAttachment(), UView::kAttachRight | UView::kAttachBottom);

    auto* window = new UWindow(Rect(200, 100, 500, 300), u"shaped");
    shape->apply(window);
    EXPECT_EQ(corner->getFrameRect().left, 300 - 20);
    EXPECT_EQ(corner->getFrameRect().top, 200 - 10);
    EXPECT_EQ(origin->getFrameRect().left, 0);

    window->setFrameRect(Rect(200, 100, 360, 400), false);
    shape->update(window);
    EXPECT_EQ(corner->getFrameRect().left, 160 - 20);
    EXPECT_EQ(corner->getFrameRect().top, 300 - 10);
    window->releaseRef();
    shape->release();
}
