/*
 * Types keys into a UKeySelector under a faked clock and checks which item it selects in its
 * client, a small list that logs the calls it gets. A key goes through type(), which moves the
 * clock, gives the selector an idle pass if the controller lists it as an idle client, and then
 * calls onKey(). The controller and the fake clock are shared by the tests, so SetUp() sets the
 * time and TearDown() puts the former clock back.
 */
#include "gui/views/ukeyselector.h"

#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"

#include "../controls/controltracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KeySelectorTesting
{

// A list of texts with a current item; logs every call in order.
class ListClient : public IKeySelector
{
public:
    explicit ListClient(std::vector<const char16*> texts) : items(std::move(texts)) {}
    bool getCurrentItem(int32& index, void*& cookie, Veltraxon::String& text) override
    {
        calls.push_back("current");
        if (items.empty()) return false;
        index = current;
        // The address of a member serves as the cookie, so getNextItem() and selectItem() can tell
        // that the selector hands back the one it got from this very client.
        cookie = &cookieMark;
        text.assign(items[size_t(index)]);
        return true;
    }
    bool getNextItem(int32& index, void* cookie, Veltraxon::String& text) override
    {
        EXPECT_EQ(cookie, &cookieMark);
        calls.push_back("next");
        if (items.empty()) return false;
        // Goes round at the end: with three items, index 2 leads to 0. The client reports no end
        // of the list, so the selector itself has to notice when it has come full circle.
        index = (index + 1) % int32(items.size());
        text.assign(items[size_t(index)]);
        return true;
    }
    void selectItem(int32 index, void* cookie) override
    {
        EXPECT_EQ(cookie, &cookieMark);
        selections.push_back(index);
        // A request of -1 is logged but leaves the current item alone, which is why the tests
        // compare selections and current separately.
        if (index >= 0) current = index;
    }
    std::vector<const char16*> items;
    int32 current = 0;
    int cookieMark = 0;
    std::vector<std::string> calls;
    std::vector<int32> selections;
};

class KeySelectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ControlTesting::fakeNow = 5000;
        oldClock = UController::setClock(ControlTesting::fakeClock);
    }
    void TearDown() override { UController::setClock(oldClock); }
    // One key; `pause` milliseconds pass first, with an idle pass after.
    bool type(UKeySelector& selector, char16 c, int64 pause = 200, uint8 modifiers = 0)
    {
        ControlTesting::fakeNow += pause;
        FMessage idle("Idle");
        // The idle pass comes after the clock has moved and before the key, so an overlong pause
        // is seen by notify() first. A selector that is not searching is not registered and gets
        // no pass.
        if (UController::instance().isIdleClient(&selector)) selector.notify(idle);
        return selector.onKey(UKeyCode(c, 0, modifiers));
    }
    UController::Clock oldClock = nullptr;
};

TEST_F(KeySelectorTest, TypingSearchesFromAfterTheCurrentItemAndPausesStartOver)
{
    ListClient list({u"apple", u"apricot", u"banana"});
    UKeySelector selector(&list);
    struct Step
    {
        char16 key;
        int64 pause;
        bool consumed;
        int32 request;
        int32 selected;
        const char* typed;
    };
    // Apple is current, so "a" finds apricot at 1; "ap" and "apr" still fit it and request -1.
    // After 1001 ms "b" starts over and finds banana at 2. "A" starts over once more, goes round
    // to apple at 0 and is kept as "a"; "ap" fits apple, and "apr" moves on to apricot.
    for (const Step& s : {Step{u'a', 0, true, 1, 1, "a"}, Step{u'p', 400, true, -1, 1, "ap"},
                          Step{u'r', 900, true, -1, 1, "apr"}, Step{u'b', 1001, true, 2, 2, "b"},
                          Step{u'A', 1500, true, 0, 0, "a"}, Step{u'P', 100, true, -1, 0, "ap"},
                          Step{u'R', 100, true, 1, 1, "apr"}})
    {
        list.selections.clear();
        EXPECT_EQ(type(selector, s.key, s.pause), s.consumed) << char(s.key);
        EXPECT_EQ(list.selections, std::vector<int32>{s.request})
            << "one selectItem per step: " << char(s.key);
        EXPECT_EQ(list.current, s.selected) << char(s.key);
        EXPECT_EQ(selector.getTypedChars(), s.typed) << char(s.key);
    }
    EXPECT_TRUE(UController::instance().isIdleClient(&selector));
}

TEST_F(KeySelectorTest, NoMatchKeepsSelectionAndTypedText)
{
    ListClient list({u"apple", u"apricot", u"banana"});
    UKeySelector selector(&list);
    ASSERT_TRUE(type(selector, u'b'));
    list.selections.clear();
    // "bx" fits no text, so the x is not kept in the typed text; the client still gets a
    // selectItem() call with -1.
    EXPECT_FALSE(type(selector, u'x'));
    EXPECT_EQ(list.selections, std::vector<int32>{-1});
    EXPECT_EQ(list.current, 2);
    EXPECT_EQ(selector.getTypedChars(), "b");
    EXPECT_TRUE(selector.isSearching());
    // A fresh search never matches the current item alone.
    ListClient single({u"solo"});
    UKeySelector lonely(&single);
    EXPECT_FALSE(type(lonely, u's'));
    EXPECT_EQ(single.selections, std::vector<int32>{-1});
    // A first key that finds nothing leaves no search running, unlike the failed second key above.
    EXPECT_FALSE(lonely.isSearching());
    // Without items nothing is asked further and nothing is selected.
    ListClient empty({});
    UKeySelector none(&empty);
    EXPECT_FALSE(type(none, u'a'));
    EXPECT_TRUE(empty.selections.empty());
}

TEST_F(KeySelectorTest, ModifiedOrUnprintableKeysStopTheSearchUnconsumed)
{
    ListClient list({u"apple", u"apricot", u"banana"});
    UKeySelector selector(&list);
    ASSERT_TRUE(type(selector, u'a'));
    list.calls.clear();
    list.selections.clear();
    EXPECT_FALSE(type(selector, u'p', 100, UController::kCommand));
    EXPECT_TRUE(list.calls.empty()) << "the client is not asked";
    EXPECT_TRUE(list.selections.empty());
    EXPECT_FALSE(selector.isSearching());
    EXPECT_EQ(selector.getTypedChars(), "");
    EXPECT_FALSE(UController::instance().isIdleClient(&selector));
    // A new search starts after the current item again.
    EXPECT_TRUE(type(selector, u'a'));
    EXPECT_EQ(list.current, 0) << "apricot was current, apple comes next";
    // A tab is no printable character and ends the search just as the modifier did.
    EXPECT_FALSE(type(selector, u'\t'));
    EXPECT_FALSE(selector.isSearching());
    UKeySelector orphan(nullptr);
    EXPECT_FALSE(orphan.onKey(UKeyCode(u'a', 0, 0)));
}

TEST_F(KeySelectorTest, IdleEndsThePausedSearchAndTheSelectorLeavesTheIdleList)
{
    ListClient list({u"apple", u"apricot", u"banana"});
    auto* selector = new UKeySelector(&list);
    ASSERT_TRUE(selector->onKey(UKeyCode(u'a', 0, 0)));
    FMessage idle("Idle");
    ControlTesting::fakeNow += 1000;
    EXPECT_TRUE(selector->notify(idle));
    EXPECT_TRUE(selector->isSearching()) << "1000 ms is no pause yet";
    ControlTesting::fakeNow += 1;
    EXPECT_TRUE(selector->notify(idle));
    EXPECT_FALSE(selector->isSearching());
    EXPECT_FALSE(UController::instance().isIdleClient(selector));
    FMessage other("Timer");
    EXPECT_FALSE(selector->notify(other));
    // Destroyed while searching: it leaves the idle clients.
    ASSERT_TRUE(selector->onKey(UKeyCode(u'b', 0, 0)));
    ASSERT_TRUE(UController::instance().isIdleClient(selector));
    selector->releaseRef();
    EXPECT_FALSE(UController::instance().isIdleClient(selector));
}

} // namespace KeySelectorTesting
