// Putting a view into a window of its own goes through the installed
// windowizer; without one, or for no view, the request is refused.
#include "base/guistubs/ubaseview.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct WindowizeCall
{
    UView* view;
    int32 kind;
};

std::vector<WindowizeCall>& windowizeCalls()
{
    static std::vector<WindowizeCall> calls;
    return calls;
}

bool acceptingWindowizer(UView* view, int32 kind)
{
    windowizeCalls().push_back({view, kind});
    return true;
}

bool refusingWindowizer(UView* view, int32 kind)
{
    windowizeCalls().push_back({view, kind});
    return false;
}

// Puts the windowizer back as it was found.
class WindowizerScope
{
public:
    explicit WindowizerScope(UBaseView::Windowizer windowizer) : before(UBaseView::setWindowizer(windowizer))
    {
        windowizeCalls().clear();
    }
    ~WindowizerScope() { UBaseView::setWindowizer(before); }
    WindowizerScope(const WindowizerScope&) = delete;
    WindowizerScope& operator=(const WindowizerScope&) = delete;

private:
    UBaseView::Windowizer before;
};

} // namespace

TEST(UBaseViewWindowize, GoesThroughTheInstalledWindowizer)
{
    // Any non-null address stands for a view: the seam never looks inside it.
    auto* view = reinterpret_cast<UView*>(&windowizeCalls());
    struct Case
    {
        const char* what;
        UBaseView::Windowizer windowizer;
        UView* view;
        bool answer;
        size_t calls;
    };
    const Case cases[] = {
        {"none installed", nullptr, view, false, 0},
        {"accepted", &acceptingWindowizer, view, true, 1},
        {"refused", &refusingWindowizer, view, false, 1},
        {"no view", &acceptingWindowizer, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowizerScope scope(c.windowizer);
        EXPECT_EQ(UBaseView::windowize(c.view, UBaseView::kWindowOfItsOwn), c.answer);
        ASSERT_EQ(windowizeCalls().size(), c.calls);
        if (c.calls)
        {
            EXPECT_EQ(windowizeCalls()[0].view, view);
            EXPECT_EQ(windowizeCalls()[0].kind, UBaseView::kWindowOfItsOwn);
        }
    }
}

TEST(UBaseViewWindowize, SetWindowizerAnswersThePreviousOne)
{
    WindowizerScope scope(&acceptingWindowizer);
    EXPECT_EQ(UBaseView::setWindowizer(&refusingWindowizer), &acceptingWindowizer);
    EXPECT_EQ(UBaseView::setWindowizer(&acceptingWindowizer), &refusingWindowizer);
}
