// The location tree's browse history (what "back" and "forward" move
// through) and the name proposed for a new location preset, with the text
// prompt played by a runner.

#include "media/browser/browsehistory.h"

#include "gui/prompt/ucommondialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// Lists the whole chain oldest first, whichever entry is current, so the tests can tell an entry
// that was dropped from one that merely lies ahead of the current one.
std::vector<std::string> locations(const BrowseHistory& history)
{
    std::vector<std::string> out;
    CmIDLinkedListIterator walk(&history);
    while (!walk.done())
    {
        auto* entry = static_cast<BrowseHistory::Entry*>(walk.next());
        // Building a std::string from a null pointer is undefined, so a null text8() becomes an
        // empty text.
        out.push_back(entry->getLocation().text8() ? entry->getLocation().text8() : "");
    }
    return out;
}

std::string currentOf(const BrowseHistory& history)
{
    // The placeholder lets an empty history be compared like any other, without dereferencing the
    // null current entry.
    return history.getCurrent() ? history.getCurrent()->getLocation().text8() : "<none>";
}

TEST(BrowseHistory, AVisitAfterGoingBackDropsWhatCameAfterAndEqualPathsStaySeparate)
{
    BrowseHistory history;
    EXPECT_EQ(currentOf(history), "<none>");
    history.push(FString("A"));
    EXPECT_EQ(currentOf(history), "A") << "the first visit is current";
    history.push(FString("B"));
    history.push(FString("C"));
    EXPECT_EQ(locations(history), (std::vector<std::string>{"A", "B", "C"}));
    // Back twice, then D.
    ASSERT_TRUE(history.setCurrent(history.getCurrent()->getPreviousEntry()));
    ASSERT_TRUE(history.setCurrent(history.getCurrent()->getPreviousEntry()));
    EXPECT_EQ(currentOf(history), "A");
    EXPECT_EQ(history.getCurrent()->getPreviousEntry(), nullptr) << "no back from the oldest";
    // With A current, this push cuts off B and C before D is appended, so A, B, C becomes A, D.
    history.push(FString("D"));
    EXPECT_EQ(locations(history), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(currentOf(history), "D");
    EXPECT_EQ(history.getCurrent()->getNextEntry(), nullptr) << "no forward";
    // Back to A and A again: a second entry for A.
    ASSERT_TRUE(history.setCurrent(history.getCurrent()->getPreviousEntry()));
    // The path equals the current one, yet it is pushed as a visit of its own: D is dropped and
    // the second A becomes the last entry.
    history.push(FString("A"));
    EXPECT_EQ(locations(history), (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(history.count(), 2);
    // An entry of another history is not taken as current.
    BrowseHistory other;
    other.push(FString("X"));
    // X is current in its own history but refused here. Neither this refusal nor the null one
    // moves the current entry.
    EXPECT_FALSE(history.setCurrent(other.getCurrent()));
    EXPECT_FALSE(history.setCurrent(nullptr));
    EXPECT_EQ(currentOf(history), "A");
}

// A tree controller as the callback sees it: its class name and its path.
class FakeTree : public CmObject, public IMediaTreeLocation
{
public:
    explicit FakeTree(const char* path) : path(path) {}
    const char* className() const override { return "WzMedia::MediaTreeController"; }
    // Claims the controller's qualified name by text, so the fake can pass for one without
    // deriving from it. Other names go on to CmObject.
    bool isA(const char* name) const override
    {
        return std::string(name) == "WzMedia::MediaTreeController" || CmObject::isA(name);
    }
    FString getLocationPath() const override { return FString(path.c_str()); }
    std::string path;
};

TEST(LocationPresetName, TheLastElementIsProposedAndAnEmptyAnswerTakesTheWholePath)
{
    struct Prompt
    {
        std::string proposed;
        std::string answer;
        bool confirm = true;
        int shown = 0;
    } prompt;
    // The runner captures the local prompt by reference, so the previous runner must be put back
    // before this function returns. A failing ASSERT in between would return early and leave a
    // dangling reference installed; the checks here are EXPECTs.
    UCommonDialog::TextRunner before = UCommonDialog::setTextRunner(
        [&prompt](const char16* title, const char16* label, const char16* initial, Veltraxon::String& out)
        {
            ++prompt.shown;
            EXPECT_EQ(std::u16string(title), u"Type In Preset Name");
            EXPECT_EQ(std::u16string(label), u"Name");
            Veltraxon::String text(initial);
            prompt.proposed = text.text8() ? text.text8() : "";
            // The answer is written even when the prompt is declined, which lets the last case
            // show that "ignored" never reaches the caller's name.
            out.fromUtf8(prompt.answer.c_str());
            return prompt.confirm;
        });
    // Here proposed is the text the prompt opens with and name is what the caller's string holds
    // afterwards. "/home/user/Samples/Drums" proposes "Drums", and an empty answer then yields the
    // full path. "/Volumes", directly below the root, is proposed with its slash.
    const struct
    {
        const char* path;
        const char* answer;
        bool confirm;
        bool result;
        const char* proposed;
        const char* name;
    } cases[] = {
        {"/home/user/Samples/Drums", "My Drums", true, true, "Drums", "My Drums"},
        {"/home/user/Samples/Drums", "", true, true, "Drums", "/home/user/Samples/Drums"},
        {"Favourites", "Favourites", true, true, "Favourites", "Favourites"},
        {"/Volumes", "", true, true, "/Volumes", "/Volumes"},
        {"/home/user/Samples", "ignored", false, false, "Samples", "unchanged"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " -> '" + c.answer + "'");
        FakeTree tree(c.path);
        prompt.answer = c.answer;
        prompt.confirm = c.confirm;
        Veltraxon::String name;
        // A known starting text reveals whether the call wrote to the name; it must survive a
        // declined prompt.
        name.fromUtf8("unchanged");
        EXPECT_EQ(LocationPresetNameCallback::instance().getPresetName(&tree, name), c.result);
        EXPECT_EQ(prompt.proposed, c.proposed);
        EXPECT_STREQ(name.text8(), c.name);
    }
    // An owner that is no tree controller: false, and no prompt.
    prompt.shown = 0;
    CmObject plain;
    Veltraxon::String name;
    EXPECT_FALSE(LocationPresetNameCallback::instance().getPresetName(&plain, name));
    EXPECT_FALSE(LocationPresetNameCallback::instance().getPresetName(nullptr, name));
    EXPECT_EQ(prompt.shown, 0);
    UCommonDialog::setTextRunner(before);

    void* face = nullptr;
    EXPECT_EQ(LocationPresetNameCallback::instance().queryInterface(Veltraxon::IPresetNameCallback::iid, &face),
              Veltraxon::kResultOk);
    // An interface base can sit at a different address than the object itself, so the returned
    // pointer is compared with the properly cast one.
    EXPECT_EQ(face, static_cast<Veltraxon::IPresetNameCallback*>(&LocationPresetNameCallback::instance()));
}

} // namespace
