// Putting a view into a window of its own goes through the installed
// windowizer; without one, or for no view, the request is refused.
#include "base/guistubs/ubaseview.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct P37aWindowizeCall
{
    UView* view;
    int32 kind;
};

std::vector<P37aWindowizeCall>& p37aWindowizeCalls()
{
    static std::vector<P37aWindowizeCall> calls;
    return calls;
}

bool p37aAcceptingWindowizer(UView* view, int32 kind)
{
    p37aWindowizeCalls().push_back({view, kind});
    return true;
}

bool p37aRefusingWindowizer(UView* view, int32 kind)
{
    p37aWindowizeCalls().push_back({view, kind});
    return false;
}

// Puts the windowizer back as it was found.
class P37aWindowizerScope
{
public:
    explicit P37aWindowizerScope(UBaseView::Windowizer windowizer)
        : before(UBaseView::setWindowizer(windowizer))
    {
        p37aWindowizeCalls().clear();
    }
    ~P37aWindowizerScope() { UBaseView::setWindowizer(before); }
    P37aWindowizerScope(const P37aWindowizerScope&) = delete;
    P37aWindowizerScope& operator=(const P37aWindowizerScope&) = delete;

private:
    UBaseView::Windowizer before;
};

} // namespace

TEST(UBaseViewWindowize, GoesThroughTheInstalledWindowizer)
{
    // Any non-null address stands for a view: the seam never looks inside it.
    auto* view = reinterpret_cast<UView*>(&p37aWindowizeCalls());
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
        {"accepted", &p37aAcceptingWindowizer, view, true, 1},
        {"refused", &p37aRefusingWindowizer, view, false, 1},
        {"no view", &p37aAcceptingWindowizer, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        P37aWindowizerScope scope(c.windowizer);
        EXPECT_EQ(UBaseView::windowize(c.view, UBaseView::kWindowOfItsOwn), c.answer);
        ASSERT_EQ(p37aWindowizeCalls().size(), c.calls);
        if (c.calls)
        {
            EXPECT_EQ(p37aWindowizeCalls()[0].view, view);
            EXPECT_EQ(p37aWindowizeCalls()[0].kind, UBaseView::kWindowOfItsOwn);
        }
    }
}

TEST(UBaseViewWindowize, SetWindowizerAnswersThePreviousOne)
{
    P37aWindowizerScope scope(&p37aAcceptingWindowizer);
    EXPECT_EQ(UBaseView::setWindowizer(&p37aRefusingWindowizer), &p37aAcceptingWindowizer);
    EXPECT_EQ(UBaseView::setWindowizer(&p37aAcceptingWindowizer), &p37aRefusingWindowizer);
}
