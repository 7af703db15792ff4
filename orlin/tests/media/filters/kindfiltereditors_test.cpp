/*
 * Checks the editors that each turn one parameter into a filter and back: the rating, the loop or
 * sound kind, and the audio or instruments switch. In one direction setFilter reads a filter into
 * the parameter and answers whether it could show it; in the other createFilter makes a new filter
 * from the parameter, which the caller releases. User edits go through editValue and reach a
 * dependent as change codes, while setValue prepares a state. Most checks run over tables of
 * cases, each starting from a parameter value chosen so that a missing write shows.
 */
#include "media/filters/kindfiltereditors.h"

#include "audio/media/kindfilters.h"
#include "base/object/fclass.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using WzMedia::AudioInstrumentsFilter;
using WzMedia::AudioInstrumentsFilterController;
using WzMedia::FilterEditController;
using WzMedia::LoopSoundFilter;
using WzMedia::LoopSoundFilterController;
using WzMedia::RatingFilter;
using WzMedia::RatingFilterController;

// The codes an editor signals to the editor above it.
class Listener : public CmObject
{
public:
    // No reference to the editor is taken, so whoever makes a Listener must keep the editor alive
    // for as long, or clear the pointer as the last test does.
    explicit Listener(CmObject* editor) : editor(editor) { editor->addDependent(this); }
    ~Listener() override
    {
        // Null means that the editor is already gone and the registration was removed by hand.
        if (editor) editor->removeDependent(this);
    }
    void update(CmObject* sender, int32 code) override
    {
        if (sender == editor) codes.push_back(code);
    }
    CmObject* editor;
    std::vector<int32> codes;
};

// A missing name is reported here but null is still returned, so callers assert on the result
// before they use it.
UValue* parameter(FilterEditController& editor, const char* name)
{
    UValue* value = editor.findValue(name);
    EXPECT_NE(value, nullptr) << name;
    return value;
}

TEST(KindFilterEditors, NamesParametersAndClasses)
{
    // The maximum is the highest choice and the lowest is 0: a rating runs from 0 to 5, the loop
    // or sound kind has the three choices 0 to 2, and the switch is 0 or 1.
    const struct
    {
        const char* className;
        const char* filterClass;
        const char* name;
        const char* parameter;
        int32 maximum;
    } cases[] = {
        {"WzMedia::RatingFilterController", "WzMedia::RatingFilter", "ratingFilter", "rating", 5},
        {"WzMedia::LoopSoundFilterController", "WzMedia::LoopSoundFilter", "loopSoundFilter", "loopSound", 2},
        {"WzMedia::AudioInstrumentsFilterController", "WzMedia::AudioInstrumentsFilter", "audioInstrumentsFilter",
         "audioInstruments", 1},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.className);
        // Made by name through the registry, so the test also fails when a class is not
        // registered.
        CmObject* made = FClassRegistry::instance()->createInstance(each.className);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("WzMedia::FilterEditController"));
        EXPECT_STREQ(made->className(), each.className);
        auto* editor = static_cast<FilterEditController*>(made);
        EXPECT_EQ(editor->filterClassName, each.filterClass);
        EXPECT_EQ(editor->name, each.name);
        UValue* value = parameter(*editor, each.parameter);
        ASSERT_NE(value, nullptr);
        // All three editors give their parameter this same tag, and the last test relies on it to
        // find the parameter without knowing its name.
        EXPECT_EQ(value->getTag(), 100);
        EXPECT_EQ(value->getMin(), 0);
        EXPECT_EQ(value->getMax(), each.maximum);
        EXPECT_EQ(value->getValue(), 0);
        // What it makes is of its filter class.
        WzMedia::Filter* filter = editor->createFilter();
        ASSERT_NE(filter, nullptr);
        EXPECT_STREQ(filter->className(), each.filterClass);
        filter->releaseRef();

        // A copy has a parameter of its own with the same setting.
        value->setValue(1);
        auto* copy = static_cast<FilterEditController*>(editor->clone());
        UValue* copied = parameter(*copy, each.parameter);
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, value);
        EXPECT_EQ(copied->getValue(), 1);
        // The copy goes back to 0 while the original must stay at 1; a value shared by both would
        // show 0 in each.
        copied->setValue(0);
        EXPECT_EQ(value->getValue(), 1);
        copy->releaseRef();

        // The original still stands at 1 here, so the 0 that follows comes from the reset.
        editor->reset();
        EXPECT_EQ(value->getValue(), 0);
        made->releaseRef();
    }
}

TEST(KindFilterEditors, TheRatingEditorShowsAndMakesTheMinimum)
{
    // The condition holds the text "3", not a number. The editor accepts the filter, because it is
    // of the right class, but shows 0.
    auto* textRating = new RatingFilter;
    textRating->addCondition("MediaRating", Variant("3"), 3, false);
    auto* overflow = new RatingFilter;
    // The value is 2^32 + 2. Cut to 32 bits it leaves 2, which is within 0 to 5 and is shown as
    // two stars.
    overflow->addCondition("MediaRating", Variant(int64(0x100000002)), 3, false);
    const struct
    {
        const char* what;
        WzMedia::Filter* filter;
        bool answer;
        int32 shown;
    } cases[] = {
        {"rating 3", new RatingFilter(3), true, 3},
        {"no minimum", new RatingFilter(0), true, 0},
        {"a text value", textRating, true, 0},
        {"the low 32 bits", overflow, true, 2},
        {"a loop filter", new LoopSoundFilter(1, 0, 0), false, 0},
        {"none", nullptr, false, 0},
    };
    RatingFilterController editor;
    UValue* rating = parameter(editor, "rating");
    ASSERT_NE(rating, nullptr);
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        // No case expects 4, so a setFilter that left the parameter alone would fail in each of
        // them. A refused filter and null also have to bring it to 0.
        rating->setValue(4);
        EXPECT_EQ(editor.setFilter(each.filter), each.answer);
        EXPECT_EQ(rating->getValue(), each.shown);
        EXPECT_EQ(editor.rating, each.shown);
        if (each.filter) each.filter->releaseRef();
    }
    rating->setValue(2);
    auto* made = static_cast<RatingFilter*>(editor.createFilter());
    ASSERT_NE(made, nullptr);
    // Making a filter stores the parameter in the editor's rating field: the parameter was set to
    // 2, and the field follows. The signal test below depends on this stored number.
    EXPECT_EQ(editor.rating, 2);
    ASSERT_EQ(made->countFilters(), 1);
    EXPECT_EQ(static_cast<WzMedia::Condition*>(made->getFilter(0))->value.intValue, 2);
    made->releaseRef();
    rating->setValue(0);
    made = static_cast<RatingFilter*>(editor.createFilter());
    EXPECT_EQ(made->countFilters(), 0) << "0 stars: every medium";
    made->releaseRef();
}

TEST(KindFilterEditors, TheRatingEditorSignalsOnlyANewRating)
{
    RatingFilterController editor;
    // Declared after the editor, the listener is destroyed first and can still take itself off.
    Listener listener(&editor);
    UValue* rating = parameter(editor, "rating");
    ASSERT_NE(rating, nullptr);
    // The user's edits: each signals, even an unchanged one.
    rating->editValue(3);
    EXPECT_EQ(listener.codes, std::vector<int32>{1});
    // This stores 3 as the rating of the last filter made. Until then an edit signals whatever its
    // value; from here on an edit to 3 is silent and one to 4 is signalled.
    WzMedia::Filter* made = editor.createFilter();
    made->releaseRef();
    listener.codes.clear();

    // Chosen again, the rating of the filter it made: nothing to make anew.
    rating->editValue(3);
    EXPECT_TRUE(listener.codes.empty());
    rating->editValue(4);
    EXPECT_EQ(listener.codes, std::vector<int32>{1});
    listener.codes.clear();
    // The first call has the right sender with a wrong code, the second the right code from a
    // stranger. The editor must ignore both.
    editor.update(rating, 2);
    editor.update(&listener, UValue::kChanged);
    EXPECT_TRUE(listener.codes.empty()) << "other codes and senders";

    // Showing a filter is no edit.
    RatingFilter four(4);
    editor.setFilter(&four);
    EXPECT_TRUE(listener.codes.empty());
}

TEST(KindFilterEditors, TheLoopSoundEditorShowsOneKindOnly)
{
    // The three flags are loops, sounds and audio, and the shown choice is the place of the single
    // flag that is set: 0,1,0 gives 1. With none or more than one set, no choice fits, so the
    // answer is false and the parameter falls to 0.
    const struct
    {
        const char* what;
        WzMedia::Filter* filter;
        bool answer;
        int32 shown;
    } cases[] = {
        {"loops", new LoopSoundFilter(1, 0, 0), true, 0},
        {"sounds", new LoopSoundFilter(0, 1, 0), true, 1},
        {"audio", new LoopSoundFilter(0, 0, 1), true, 2},
        {"all three", new LoopSoundFilter(1, 1, 1), false, 0},
        {"two", new LoopSoundFilter(0, 1, 1), false, 0},
        {"none", new LoopSoundFilter(0, 0, 0), false, 0},
        {"a rating filter", new RatingFilter(2), false, 0},
        {"null", nullptr, false, 0},
    };
    LoopSoundFilterController editor;
    UValue* kind = parameter(editor, "loopSound");
    ASSERT_NE(kind, nullptr);
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        // Starting from 1 shows that the refused filters really reset the parameter to 0 and do
        // not just leave it.
        kind->setValue(1);
        EXPECT_EQ(editor.setFilter(each.filter), each.answer);
        EXPECT_EQ(kind->getValue(), each.shown);
        if (each.filter) each.filter->releaseRef();
    }
    const struct
    {
        int32 setting;
        uint8 loops, sounds, audio;
    } made[] = {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}};
    // The way back: setting 2 makes a filter with audio alone set. A second editor, which starts
    // at 0, then has to read the same setting out of it.
    for (const auto& each : made)
    {
        SCOPED_TRACE(each.setting);
        kind->setValue(each.setting);
        auto* filter = static_cast<LoopSoundFilter*>(editor.createFilter());
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->loops, each.loops);
        EXPECT_EQ(filter->sounds, each.sounds);
        EXPECT_EQ(filter->audio, each.audio);
        // What it makes it shows again.
        LoopSoundFilterController other;
        EXPECT_TRUE(other.setFilter(filter));
        EXPECT_EQ(parameter(other, "loopSound")->getValue(), each.setting);
        filter->releaseRef();
    }
}

TEST(KindFilterEditors, TheAudioInstrumentsSwitchIsOnForInstruments)
{
    // The audio flag alone decides: the switch is off when audio is set and on when it is not. So
    // "both" shows 0 and "neither" shows 1, and each is still accepted.
    const struct
    {
        const char* what;
        WzMedia::Filter* filter;
        bool answer;
        int32 shown;
    } cases[] = {
        {"audio", new AudioInstrumentsFilter(1, 0), true, 0},
        {"instruments", new AudioInstrumentsFilter(0, 1), true, 1},
        {"both", new AudioInstrumentsFilter(1, 1), true, 0},
        {"neither", new AudioInstrumentsFilter(0, 0), true, 1},
        {"a loop filter", new LoopSoundFilter(0, 0, 1), false, 0},
        {"null", nullptr, false, 0},
    };
    AudioInstrumentsFilterController editor;
    UValue* instruments = parameter(editor, "audioInstruments");
    ASSERT_NE(instruments, nullptr);
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        // The switch starts on the opposite of what is expected, so each case needs a real write.
        instruments->setValue(each.shown ? 0 : 1);
        EXPECT_EQ(editor.setFilter(each.filter), each.answer);
        EXPECT_EQ(instruments->getValue(), each.shown);
        if (each.filter) each.filter->releaseRef();
    }
    for (int32 on : {0, 1})
    {
        instruments->setValue(on);
        auto* filter = static_cast<AudioInstrumentsFilter*>(editor.createFilter());
        ASSERT_NE(filter, nullptr);
        // A made filter has exactly one of the two flags set, so the "both" and "neither" cases
        // above cannot come from this editor.
        EXPECT_EQ(filter->audio, on ? 0 : 1);
        EXPECT_EQ(filter->instruments, on);
        filter->releaseRef();
    }
}

TEST(KindFilterEditors, AParameterChangeReachesTheEditorAbove)
{
    // The rating editor is left out because it keeps quiet about a repeated choice; these two
    // signal each edit.
    for (const char* name : {"WzMedia::LoopSoundFilterController", "WzMedia::AudioInstrumentsFilterController"})
    {
        SCOPED_TRACE(name);
        auto* editor = static_cast<FilterEditController*>(FClassRegistry::instance()->createInstance(name));
        ASSERT_NE(editor, nullptr);
        std::vector<int32> heard;
        {
            // This listener lives in a block of its own, so it has left the editor before the
            // editor is released below.
            Listener listener(editor);
            editor->parameters.findValueByTag(100)->editValue(1);
            EXPECT_EQ(listener.codes, std::vector<int32>{1});
            listener.codes.clear();
            editor->parameters.findValueByTag(100)->editValue(1);
            EXPECT_EQ(listener.codes, std::vector<int32>{1}) << "the same choice again";
            listener.codes.clear();
            editor->update(&listener, 1);
            EXPECT_TRUE(listener.codes.empty()) << "only its parameters";
        }
        // Going, it tells the editor above with code 2.
        Listener last(editor);
        // This gives up the reference from createInstance. The code 2 heard right after shows that
        // the editor went with it.
        editor->releaseRef();
        EXPECT_EQ(last.codes, std::vector<int32>{2});
        // The registry keys dependents by address: the entry goes too, or the
        // next editor made at that address would tell this listener's again.
        if (auto* registry = CmDependencyRegistry::current()) registry->removeDependent(last.editor, &last);
        // Without this the listener's destructor would call removeDependent on an editor that no
        // longer exists.
        last.editor = nullptr;
    }
}

} // namespace
