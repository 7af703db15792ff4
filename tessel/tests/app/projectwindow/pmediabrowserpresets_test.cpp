/*
 * Runs PMediaBrowserPresets::make over a table of inputs and compares the resulting list, in
 * order, with the expected paths and titles. Each row supplies factory sets, further sets and,
 * where it matters, archives. The expected lists start with the root and "Factory Content", go on
 * with factory sets, further sets and archives, and end with "User Content".
 */
#include "app/projectwindow/pmediabrowserpresets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct MediaPresetsCase
{
    const char* what;
    std::vector<std::string> factory;
    // The set's name forms the path and its second value the title: "Loops1" gives "Qeb
    // Sound/Loops1", titled "Loop Set One".
    std::vector<PMediaBrowserPresets::ContentSet> further;
    // Path and title of each preset, in order.
    std::vector<std::pair<std::string, std::u16string>> expected;
    // Defaults to empty so that rows without archives can leave it out.
    std::vector<std::u16string> archives = {};
};

} // namespace

TEST(MediaBrowserPresets, EverythingFactorySetsFurtherSetsOnceThenTheUsersOwn)
{
    using Set = PMediaBrowserPresets::ContentSet;
    // Duplicates are judged by name, not title, and the first one wins: the second "Bass" is
    // dropped although its title differs. "User Content" is taken from the outset, so a further
    // set of that name is dropped even though the fixed node comes last. Among the archives "Keys"
    // is dropped despite the title "Keys Set", while "drums" stays beside "Drums".
    const std::vector<MediaPresetsCase> cases = {
        {"no sets at all",
         {},
         {},
         {{"Qeb Sound", u"All Content"},
          {"Qeb Sound/Factory Content", u"Factory Content"},
          {"Qeb Sound/User Content", u"User Content"}}},
        {"factory sets by name, further sets by display name",
         {"Drums", "Keys"},
         {Set{"Loops1", std::u16string(u"Loop Set One")}},
         {{"Qeb Sound", u"All Content"},
          {"Qeb Sound/Factory Content", u"Factory Content"},
          {"Qeb Sound/Drums", u"Drums"},
          {"Qeb Sound/Keys", u"Keys"},
          {"Qeb Sound/Loops1", u"Loop Set One"},
          {"Qeb Sound/User Content", u"User Content"}}},
        {"a further set named like a factory set is not added twice",
         {"Drums"},
         {Set{"Drums", std::u16string(u"Drums Again")}, Set{"Bass", std::u16string(u"Bass")}},
         {{"Qeb Sound", u"All Content"},
          {"Qeb Sound/Factory Content", u"Factory Content"},
          {"Qeb Sound/Drums", u"Drums"},
          {"Qeb Sound/Bass", u"Bass"},
          {"Qeb Sound/User Content", u"User Content"}}},
        {"a further set twice, or named like a fixed folder, comes once",
         {},
         {Set{"Bass", std::u16string(u"Bass")}, Set{"Bass", std::u16string(u"Bass 2")},
          Set{"User Content", std::u16string(u"Mine")}, Set{"Factory Content", std::u16string(u"F")}},
         {{"Qeb Sound", u"All Content"},
          {"Qeb Sound/Factory Content", u"Factory Content"},
          {"Qeb Sound/Bass", u"Bass"},
          {"Qeb Sound/User Content", u"User Content"}}},
        {"archives after the sets; one named like a node so far is inside it (names exact)",
         {"Drums"},
         {Set{"Keys", std::u16string(u"Keys Set")}},
         {{"Qeb Sound", u"All Content"},
          {"Qeb Sound/Factory Content", u"Factory Content"},
          {"Qeb Sound/Drums", u"Drums"},
          {"Qeb Sound/Keys", u"Keys Set"},
          {"Qeb Sound/Loops", u"Loops"},
          {"Qeb Sound/drums", u"drums"},
          {"Qeb Sound/Kl\xc3\xa4nge", u"Kl\u00e4nge"},
          {"Qeb Sound/User Content", u"User Content"}},
         {u"Drums", u"Loops", u"Keys", u"Loops", u"drums", u"Factory Content", u"Kl\u00e4nge", u""}},
    };
    for (const MediaPresetsCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto presets = PMediaBrowserPresets::make(c.factory, c.further, c.archives);
        // Must be an ASSERT: the loop below indexes both lists by i, and a shorter expected list
        // would be read past its end.
        ASSERT_EQ(presets.size(), c.expected.size());
        for (size_t i = 0; i < presets.size(); ++i)
        {
            EXPECT_EQ(presets[i].path, c.expected[i].first) << i;
            // A failure here reports the index but not the two titles.
            EXPECT_TRUE(presets[i].title == c.expected[i].second) << i;
        }
    }
}
