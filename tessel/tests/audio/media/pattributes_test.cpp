#include "audio/media/pattributes.h"

#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using WzMedia::PAttributes;

namespace
{

Variant integer(int64 value)
{
    return Variant(value);
}

// A framework object that counts its instances, to see clones and releases.
class Counted : public CmObject
{
public:
    explicit Counted(int32 value = 0) : value(value) { ++alive; }
    Counted(const Counted& other) : CmObject(other), value(other.value) { ++alive; }
    ~Counted() override { --alive; }
    CmObject* clone() const override { return new Counted(*this); }
    bool isA(const char* name) const override
    {
        return std::strcmp(name, "Counted") == 0 || CmObject::isA(name);
    }

    int32 value;
    static inline int32 alive = 0;
};

int64 intOf(PAttributes& set, const char* id)
{
    Variant value;
    EXPECT_EQ(set.getAttribute(id, value), Veltraxon::kResultOk) << id;
    EXPECT_EQ(value.getKind(), Variant::kInteger) << id;
    return value.intValue;
}

uint32 flagsOf(PAttributes& set, const char* id)
{
    uint32 flags = 0xDEAD;
    EXPECT_EQ(set.getAttributeFlags(id, flags), Veltraxon::kResultOk) << id;
    return flags;
}

} // namespace

TEST(PAttributes, EmptyValuesAndNullObjectsLeaveUnsetEntries)
{
    PAttributes set;
    for (const char* id : {"Empty", "Null"})
    {
        SCOPED_TRACE(id);
        set.setAttribute(id, integer(7), 2);
        if (std::strcmp(id, "Empty") == 0)
            EXPECT_EQ(set.setAttribute(id, Variant(), 2), Veltraxon::kResultOk);
        else
            EXPECT_EQ(set.setAttribute(id, Variant(static_cast<Veltraxon::FUnknown*>(nullptr)), 2),
                      Veltraxon::kResultOk);
        EXPECT_TRUE(set.hasAttribute(id));
        Variant value;
        EXPECT_EQ(set.getAttribute(id, value), Veltraxon::kResultFalse);
        EXPECT_EQ(flagsOf(set, id), 0x20u | 2u);
    }
    EXPECT_EQ(set.countAttributes(), 2);
    // Listed with the kept kind and a cleared payload.
    uint32 flags = 0;
    Variant value;
    ASSERT_STREQ(set.getAttributeAt(0, flags, &value), "Empty");
    EXPECT_EQ(value.getKind(), Variant::kInteger);
    EXPECT_EQ(int64(value.intValue), 0);
    // Never set at all: nothing to report.
    EXPECT_FALSE(set.hasAttribute("Missing"));
    EXPECT_EQ(set.removeAttribute("Missing"), Veltraxon::kResultFalse);
}

TEST(PAttributes, LiveEntriesKeepTheirFlagsAndUnsetOnesTakeNewFlags)
{
    PAttributes set;
    set.setAttribute("Rate", Variant(44100.0), 2);
    set.setAttribute("Rate", Variant(48000.0), 8);
    EXPECT_EQ(flagsOf(set, "Rate"), 2u);
    Variant value;
    ASSERT_EQ(set.getAttribute("Rate", value), Veltraxon::kResultOk);
    EXPECT_EQ(double(value.floatValue), 48000.0);

    set.removeAttribute("Rate");
    set.setAttribute("Rate", Variant(96000.0), 8);
    EXPECT_EQ(flagsOf(set, "Rate"), 8u);
    EXPECT_EQ(set.countAttributes(), 1);

    EXPECT_EQ(set.setAttributeFlags("Rate", 0x40), Veltraxon::kResultOk);
    EXPECT_EQ(flagsOf(set, "Rate"), 0x40u);
    EXPECT_EQ(set.setAttributeFlags("Missing", 1), Veltraxon::kResultFalse);
}

TEST(PAttributes, EntriesAreSortedTextsKeepTheirWidthAndIndexesOutsideAnswerNull)
{
    PAttributes set;
    set.setAttribute("b", Variant("narrow"), 0);
    set.setAttribute("a", Variant(u"wide"), 0);
    set.setAttribute("c", integer(3), 0);
    ASSERT_EQ(set.countAttributes(), 3);
    EXPECT_STREQ(set.getAttributeID(0), "a");
    EXPECT_STREQ(set.getAttributeID(2), "c");
    EXPECT_EQ(set.getAttributeID(3), nullptr);
    EXPECT_EQ(set.getAttributeID(-1), nullptr);
    uint32 flags = 0;
    EXPECT_EQ(set.getAttributeAt(3, flags, nullptr), nullptr);

    Variant value;
    ASSERT_EQ(set.getAttribute("a", value), Veltraxon::kResultOk);
    EXPECT_EQ(value.getKind(), Variant::kString16);
    EXPECT_EQ(std::u16string((+value.string16)), u"wide");
    EXPECT_FALSE(value.isOwner());
    ASSERT_EQ(set.getAttribute("b", value), Veltraxon::kResultOk);
    EXPECT_EQ(value.getKind(), Variant::kString8);
    EXPECT_STREQ((+value.string8), "narrow");
}

TEST(PAttributes, ObjectsAreTakenOverAndCopiesCloneThem)
{
    const int32 before = Counted::alive;
    {
        PAttributes set;
        set.setAttribute("Object", Variant(static_cast<Veltraxon::FUnknown*>(new Counted(5))), 0);
        EXPECT_EQ(Counted::alive, before + 1);
        PAttributes copy(set);
        EXPECT_EQ(Counted::alive, before + 2);
        Variant value;
        ASSERT_EQ(copy.getAttribute("Object", value), Veltraxon::kResultOk);
        auto* object = static_cast<Counted*>(CmObject::castFromUnknown(value.object, "Counted"));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->value, 5);
        set.removeAttribute("Object");
        EXPECT_EQ(Counted::alive, before + 1);
    }
    EXPECT_EQ(Counted::alive, before);
}

TEST(PAttributes, CopyAttributesSkipsFileAttributesUnlessAsked)
{
    const int32 before = Counted::alive;
    PAttributes source;
    source.setAttribute("FileName", Variant("take.wav"), 0x08);
    source.setAttribute("FileSize", integer(1000), 0x0A);
    source.setAttribute("Rating", integer(4), 0x02);
    source.setAttribute("Object", Variant(static_cast<Veltraxon::FUnknown*>(new Counted(9))), 0);
    source.setAttribute("Gone", integer(1), 0);
    source.removeAttribute("Gone");
    {
        PAttributes target;
        EXPECT_TRUE(WzMedia::copyAttributes(&target, &source, false));
        EXPECT_FALSE(target.hasAttribute("FileName"));
        EXPECT_FALSE(target.hasAttribute("FileSize"));
        EXPECT_FALSE(target.hasAttribute("Gone"));
        EXPECT_EQ(intOf(target, "Rating"), 4);
        EXPECT_EQ(flagsOf(target, "Rating"), 2u);
        // The object is a new instance.
        EXPECT_EQ(Counted::alive, before + 2);

        PAttributes all;
        WzMedia::copyAttributes(&all, &source, true);
        EXPECT_EQ(flagsOf(all, "FileSize"), 0x0Au);
        EXPECT_TRUE(WzMedia::copyAttribute(&all, "Rating", &source));
        EXPECT_FALSE(WzMedia::copyAttribute(&all, "Gone", &source));
    }
    source.clear();
    EXPECT_EQ(Counted::alive, before);
}

TEST(PAttributes, SyncUpdatesRemovesAndAddsByMode)
{
    PAttributes source, target;
    source.setAttribute("Both", integer(2), 1);
    source.setAttribute("SourceOnly", integer(3), 1);
    target.setAttribute("Both", integer(1), 4);
    target.setAttribute("TargetOnly", integer(9), 4);

    WzMedia::syncAttributes(&source, &target, WzMedia::kSyncRemove);
    EXPECT_EQ(intOf(target, "Both"), 1);
    Variant value;
    EXPECT_TRUE(target.hasAttribute("TargetOnly"));
    EXPECT_EQ(target.getAttribute("TargetOnly", value), Veltraxon::kResultFalse);
    EXPECT_FALSE(target.hasAttribute("SourceOnly"));

    WzMedia::syncAttributes(&source, &target, WzMedia::kSyncUpdate | WzMedia::kSyncAdd);
    EXPECT_EQ(intOf(target, "Both"), 2);
    EXPECT_EQ(intOf(target, "SourceOnly"), 3);
}

TEST(PAttributes, StoredListsComeBackWithTheirValuesAndFlagsZero)
{
    PAttributes set;
    set.setAttribute("Int", integer(-5), 2);
    set.setAttribute("Float", Variant(0.25), 2);
    set.setAttribute("Text", Variant(u"Tönë"), 8);
    set.setAttribute("Unset", integer(1), 2);
    set.removeAttribute("Unset");
    FAttributes list;
    ASSERT_TRUE(set.storeAttributes(list));

    PAttributes back;
    ASSERT_TRUE(back.restoreAttributes(list));
    EXPECT_EQ(back.countAttributes(), 4);
    EXPECT_EQ(intOf(back, "Int"), -5);
    EXPECT_EQ(flagsOf(back, "Int"), 0u);
    Variant value;
    ASSERT_EQ(back.getAttribute("Float", value), Veltraxon::kResultOk);
    EXPECT_EQ(double(value.floatValue), 0.25);
    ASSERT_EQ(back.getAttribute("Text", value), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string((+value.string16)), u"Tönë");
    // An unset entry comes back live with its cleared payload.
    EXPECT_EQ(intOf(back, "Unset"), 0);

    FAttributes empty;
    EXPECT_TRUE(back.restoreAttributes(empty));
}

// The layout stamp is new exactly when the entries are added, replaced or
// taken out, so that an entry kept under it is still the set's entry; and
// copies and other sets never share a stamp.
TEST(PAttributes, TheLayoutStampChangesWithTheEntriesOnly)
{
    PAttributes set;
    const auto changes = [&set](auto&& step)
    {
        const uint64 before = set.getLayoutStamp();
        step();
        return set.getLayoutStamp() != before;
    };
    struct Step
    {
        const char* what;
        bool newLayout;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"a new entry", true, [&] { set.setAttribute("b", integer(1), 0); }},
        {"another new entry", true, [&] { set.setAttribute("a", integer(2), 0); }},
        {"a value in place", false, [&] { set.setAttribute("b", integer(3), 0); }},
        {"another kind in place", false, [&] { set.setAttribute("b", Variant(0.5), 0); }},
        {"flags", false, [&] { set.setAttributeFlags("b", 7); }},
        {"removing (the entry stays unset)", false, [&] { set.removeAttribute("b"); }},
        {"removing what is not there", false, [&] { set.removeAttribute("zz"); }},
        {"setting an unset entry again (a new entry)", true, [&] { set.setAttribute("b", integer(4), 0); }},
        {"an empty value (unsets)", false, [&] { set.setAttribute("a", Variant(), 0); }},
        {"reading", false,
         [&]
         {
             Variant value;
             set.getAttribute("b", value);
             set.findEntry("a");
         }},
        {"clearing", true, [&] { set.clear(); }},
        {"assigning", true,
         [&]
         {
             PAttributes other;
             other.setAttribute("c", integer(5), 0);
             set = other;
         }},
    };
    for (const Step& step : steps)
        EXPECT_EQ(changes(step.run), step.newLayout) << step.what;

    const PAttributes copy(set);
    PAttributes fresh;
    EXPECT_NE(copy.getLayoutStamp(), set.getLayoutStamp());
    EXPECT_NE(fresh.getLayoutStamp(), set.getLayoutStamp());
    EXPECT_NE(fresh.getLayoutStamp(), copy.getLayoutStamp());
}

TEST(PAttributes, AnswersItsInterfaceAndHostClassesMakeSets)
{
    PAttributes set;
    void* answer = nullptr;
    ASSERT_EQ(set.queryInterface(WzMedia::IAttributes::iid, &answer), Veltraxon::kResultOk);
    EXPECT_EQ(answer, static_cast<WzMedia::IAttributes*>(&set));
    set.release();
    EXPECT_TRUE(set.isA("WzMedia::PAttributes"));
    EXPECT_STREQ(set.className(), "WzMedia::PAttributes");

    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(WzMedia::IAttributes::iid);
    ASSERT_NE(made, nullptr);
    auto* attributes = static_cast<WzMedia::IAttributes*>(made);
    EXPECT_EQ(attributes->countAttributes(), 0);
    attributes->release();
}
