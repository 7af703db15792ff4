// Value-list handlers: the list values each class derives from attribute
// values, their order and uniqueness, the categories of entry lists, which
// handler each attribute makes, and when and how changes are announced.

#include "media/attributes/valuelisthandler.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"

#include "attributes/attributetesting.h"

#include "audio/media/fcategorytree.h"
#include "base/containers/cmarray.h"
#include "base/notify/fdependencies.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/values/cmvariant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using AttributeTesting::utf8;

// The texts of the handler's values, in order.
std::vector<std::string> valueTexts(WzMedia::ValueListHandler& handler)
{
    // Takes each value as a counted copy and releases it after its text was read.
    std::vector<std::string> texts;
    for (int32 i = 0; i < handler.countValues(); ++i)
    {
        CmVariant* value = handler.copyValueAt(i);
        Veltraxon::String text;
        value->toString(text);
        texts.push_back(utf8(text));
        value->releaseRef();
    }
    return texts;
}

// The elements are cast without a check, so the container may hold nothing but CmVariant objects.
// They are only borrowed and stay with the container.
std::vector<std::string> containerTexts(const CmContainer& list)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < list.count(); ++i)
    {
        Veltraxon::String text;
        static_cast<CmVariant*>(list.at(i))->toString(text);
        texts.push_back(utf8(text));
    }
    return texts;
}

// Counts the notices its handler sends.
class ValueListDependent : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override
    {
        // Notices with other codes are ignored, so the number stands for changes of the list.
        if (code == 1) ++heard;
    }
    int32 heard = 0;
};

// Flushes the queued notices as the GUI thread's idle cycle does.
void deliverValueListNotices()
{
    FDependencies::instance()->flushDeferred();
}

// Adds to the attribute registry a small category tree with known contents and dependents whose
// release TearDown takes care of.
class ValueListHandlerTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        // Brass holds Horn and Trumpet, Strings holds Violin.
        tree = std::make_unique<FXmlTree>("");
        // The nodes are not deleted by the test: addChild hands each one to its parent, and they
        // go with the tree.
        auto* brass = new UNode(Veltraxon::ConstString(u"Brass"), tree->getRoot());
        brass->addChild(new UNode(Veltraxon::ConstString(u"Horn"), brass));
        brass->addChild(new UNode(Veltraxon::ConstString(u"Trumpet"), brass));
        tree->getRoot()->addChild(brass);
        auto* strings = new UNode(Veltraxon::ConstString(u"Strings"), tree->getRoot());
        strings->addChild(new UNode(Veltraxon::ConstString(u"Violin"), strings));
        tree->getRoot()->addChild(strings);
    }
    void TearDown() override
    {
        // The handlers of the test are gone by now: the dependents leave
        // every object they watched.
        for (ValueListDependent* dependent : watched)
        {
            // The handlers are local to the tests and no longer exist here, so the dependent is
            // removed without naming a sender. This has to happen before it is released.
            FDependencies::instance()->removeDependent(nullptr, dependent);
            dependent->releaseRef();
        }
        watched.clear();
        tree.reset();
        StandardRegistry::TearDown();
    }
    // The returned pointer is borrowed. The reference belongs to watched, and TearDown gives it
    // back, so a test must not release it.
    ValueListDependent* watch(WzMedia::ValueListHandler& handler)
    {
        auto* dependent = new ValueListDependent;
        handler.addDependent(dependent);
        watched.push_back(dependent);
        return dependent;
    }
    // Heard after the idle cycle delivered.
    int32 heard(ValueListDependent* dependent)
    {
        // Delivers first and then returns the total since watch was called, not the number since
        // the last question. Several changes between two calls raise it by one.
        deliverValueListNotices();
        return dependent->heard;
    }
    std::unique_ptr<FXmlTree> tree;
    // The tests name their local list handler, which hides the inherited function of that name, so
    // they reach the attribute handlers through this one.
    WzMedia::AttributeHandler* attribute(const char* id) { return handler(id); }
    std::vector<ValueListDependent*> watched;
};

// The base class lists attribute values as they are. A repeated value is neither added nor
// announced, and a later smaller one moves in front.
TEST_F(ValueListHandlerTest, PlainValuesAreKeptWholeOnceAndInOrder)
{
    WzMedia::ValueListHandler handler(attribute("MediaRating"));
    ValueListDependent* dependent = watch(handler);
    handler.addValuesOf(Variant(int64(3)));
    EXPECT_EQ(heard(dependent), 1);
    handler.addValuesOf(Variant(int64(3)));
    EXPECT_EQ(handler.countValues(), 1);
    EXPECT_EQ(heard(dependent), 1) << "the repeated value changed nothing";
    handler.addValuesOf(Variant(int64(1)));
    EXPECT_EQ(valueTexts(handler), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(heard(dependent), 2);

    // Texts are kept whole, delimiters and all, and outlive the value given.
    WzMedia::ValueListHandler texts(attribute("MusicalStyle"));
    {
        std::u16string passing = u"Warm|Dark";
        texts.addValuesOf(Variant(passing.c_str()));
        // The new text has the same nine characters' length, so the string can reuse its buffer. A
        // list that had kept only the pointer would now show the x's.
        passing = u"xxxx|xxxx";
    }
    EXPECT_EQ(valueTexts(texts), std::vector<std::string>{"Warm|Dark"});
}

// Adding splits at the delimiter and sorts: "Warm|Dark" and "Dark|Soft" share Dark, so three
// values are listed and not four.
TEST_F(ValueListHandlerTest, DelimitedValuesListEachPieceOnceInOrder)
{
    WzMedia::DelimitedValueListHandler handler(attribute("MusicalCharacter"), u'|');
    handler.addValuesOf(Variant(u"Warm|Dark"));
    handler.addValuesOf(Variant(u"Dark|Soft"));
    EXPECT_EQ(valueTexts(handler), (std::vector<std::string>{"Dark", "Soft", "Warm"}));

    struct Case
    {
        Variant value;
        std::vector<std::string> pieces;
    };
    // splitValue alone keeps the order of the text, so "Warm|Dark|Warm" gives Warm and then Dark.
    // Repeats and empty pieces are dropped, and a number gives nothing, even though it could be
    // written as text.
    const Case cases[] = {
        {Variant(u"Warm|Dark|Warm"), {"Warm", "Dark"}},
        {Variant("Bright|Cold"), {"Bright", "Cold"}},
        {Variant(u"Soft"), {"Soft"}},
        {Variant(u"|Hard||"), {"Hard"}},
        {Variant(u""), {}},
        {Variant(int64(7)), {}},
        {Variant(2.5), {}},
    };
    for (const Case& each : cases)
    {
        CmArray list(0, 10);
        list.ownership = 1;
        handler.splitValue(each.value, list);
        EXPECT_EQ(containerTexts(list), each.pieces);
    }
    // Each piece keeps the width of its text.
    CmArray narrow(0, 10);
    narrow.ownership = 1;
    handler.splitValue(Variant("Bright|Cold"), narrow);
    ASSERT_EQ(narrow.count(), 2);
    // A piece of an 8-bit text stays 8-bit and holds its own copy of the characters, so it does
    // not depend on the Variant it was cut from.
    EXPECT_EQ(static_cast<CmVariant*>(narrow.at(1))->getKind(), CmVariant::kString8);
    EXPECT_TRUE(static_cast<CmVariant*>(narrow.at(1))->isOwned());
}

// Covers three things in turn: which entry a value adds, how the chosen categories filter the
// list, and what addAcceptedValues appends.
TEST_F(ValueListHandlerTest, EntryListsListEntriesOfTheChosenCategoriesOnly)
{
    WzMedia::SubValueListHandler handler(attribute("MusicalInstrument"), tree.get());
    ValueListDependent* dependent = watch(handler);
    // Only the entry behind the bar is listed, so this adds Horn and not Brass. The plain "Horn"
    // further down is therefore the same value again.
    handler.addValuesOf(Variant(u"Brass|Horn"));
    EXPECT_EQ(heard(dependent), 1);
    handler.addValuesOf(Variant(u"Strings|Violin"));
    EXPECT_EQ(heard(dependent), 2);
    // Already listed, or nothing to list.
    handler.addValuesOf(Variant(u"Horn"));
    handler.addValuesOf(Variant(u""));
    handler.addValuesOf(Variant(int64(4)));
    EXPECT_EQ(valueTexts(handler), (std::vector<std::string>{"Horn", "Violin"}));
    EXPECT_EQ(heard(dependent), 2);

    CmVariant horn(u"Horn");
    EXPECT_TRUE(handler.acceptsValue(&horn)) << "no categories: all";
    CmArray categories(0, 2);
    categories.ownership = 1;
    // Horn stands under Brass in the tree, so with Strings as the only category it is no longer
    // accepted. The list itself keeps it.
    categories.add(new CmVariant(u"Strings"));
    handler.setCategories(categories);
    EXPECT_EQ(heard(dependent), 3);
    EXPECT_FALSE(handler.acceptsValue(&horn));
    CmArray shown(0, 4);
    shown.ownership = 1;
    // With true the copy holds only what the categories accept, with false the whole list.
    // Choosing categories hides values but does not remove them.
    handler.copyValues(shown, true);
    EXPECT_EQ(containerTexts(shown), std::vector<std::string>{"Violin"});
    shown.removeAll();
    handler.copyValues(shown, false);
    EXPECT_EQ(containerTexts(shown), (std::vector<std::string>{"Horn", "Violin"}));

    // Any one category that holds the entry accepts it.
    categories.add(new CmVariant(u"Brass"));
    handler.setCategories(categories);
    EXPECT_TRUE(handler.acceptsValue(&horn));
    EXPECT_EQ(handler.countCategories(), 2);
    // One reference is the test's array and the other the handler's, so the handler shares the
    // category objects and does not clone them.
    EXPECT_EQ(categories.at(0)->getRefCount(), 2) << "each category referenced once more";

    // Only appended, unsorted, what the categories accept.
    CmArray offered(0, 4);
    offered.ownership = 1;
    // Trumpet and Horn stand under Brass and are accepted, while Cello is in neither category.
    // Horn is appended although it is already listed, because this way of adding does not look for
    // repeats.
    offered.add(new CmVariant(u"Trumpet"));
    offered.add(new CmVariant(u"Cello"));
    offered.add(new CmVariant(u"Horn"));
    // Delivers the notice of the second setCategories first. Otherwise it would merge with the one
    // from addAcceptedValues, and the two could not be told apart.
    EXPECT_EQ(heard(dependent), 4);
    handler.addAcceptedValues(offered);
    EXPECT_EQ(valueTexts(handler), (std::vector<std::string>{"Horn", "Violin", "Trumpet", "Horn"}));
    EXPECT_EQ(heard(dependent), 5);

    // Emptying the test's array leaves the handler's categories alone, since it has its own
    // references. Only the setCategories that follows changes them.
    categories.removeAll();
    handler.setCategories(categories);
    EXPECT_EQ(heard(dependent), 6) << "categories gone";
    handler.setCategories(categories);
    EXPECT_EQ(heard(dependent), 6) << "empty over empty changes nothing";
}

// The attribute handler decides on the class of its list. In the table the lists that derive
// pieces go with operator 5 and those that keep whole values with 0.
TEST_F(ValueListHandlerTest, EachAttributeMakesItsKindOfListWithItsOperator)
{
    struct Case
    {
        const char* id;
        const char* className;
        bool derives;
        int32 conditionOperator;
    };
    const Case cases[] = {
        {"MusicalStyle", "WzMedia::ValueListHandler", false, 0},
        {"MediaRating", "WzMedia::ValueListHandler", false, 0},
        {"MusicalCategory", "WzMedia::ValueListHandler", false, 0},
        {"MusicalCharacter", "WzMedia::DelimitedValueListHandler", true, 5},
        {"MusicalInstrument", "WzMedia::SubValueListHandler", true, 5},
        {"MusicalSubStyle", "WzMedia::SubValueListHandler", true, 5},
    };
    for (const Case& each : cases)
    {
        WzMedia::AttributeHandler* owner = attribute(each.id);
        ASSERT_NE(owner, nullptr);
        WzMedia::ValueListHandler* made = owner->createValueListHandler();
        ASSERT_NE(made, nullptr) << each.id;
        EXPECT_STREQ(made->className(), each.className) << each.id;
        EXPECT_TRUE(made->isA("WzMedia::ValueListHandler"));
        EXPECT_TRUE(made->isA("CmObject"));
        EXPECT_EQ(made->derivesValues(), each.derives) << each.id;
        EXPECT_EQ(made->conditionOperator(), each.conditionOperator) << each.id;
        EXPECT_EQ(made->getAttributeHandler(), owner);
        // createValueListHandler gives the caller a reference, so each list made here is released
        // by the test.
        made->releaseRef();
    }
    auto* instruments =
        static_cast<WzMedia::SubValueListHandler*>(attribute("MusicalInstrument")->createValueListHandler());
    // Lists made by the attribute use the shared category tree, not the small one of this fixture.
    EXPECT_EQ(instruments->getTree(), &FCategoryTree::instance());
    instruments->releaseRef();
    auto* characters = static_cast<WzMedia::DelimitedValueListHandler*>(
        attribute("MusicalCharacter")->createValueListHandler());
    EXPECT_EQ(characters->getDelimiter(), u'|');
    characters->releaseRef();
}

// The attribute's handler writes the bar as a plus sign. Without a handler the value's own text is
// returned unchanged, and numbers become digits.
TEST_F(ValueListHandlerTest, TextsComeFromTheAttributeHandlerElseFromTheValue)
{
    WzMedia::ValueListHandler characters(attribute("MusicalCharacter"));
    CmVariant both(u"Warm|Dark");
    Veltraxon::String text;
    ASSERT_TRUE(characters.getValueText(&both, text));
    EXPECT_EQ(utf8(text), "Warm+Dark");

    WzMedia::ValueListHandler bare(nullptr);
    ASSERT_TRUE(bare.getValueText(&both, text));
    EXPECT_EQ(utf8(text), "Warm|Dark");
    CmVariant number(int64(12));
    ASSERT_TRUE(bare.getValueText(&number, text));
    EXPECT_EQ(utf8(text), "12");
    // An empty variant and a null pointer have no text. The call then returns false, so the result
    // has to be checked before the text is used.
    CmVariant empty;
    EXPECT_FALSE(bare.getValueText(&empty, text));
    EXPECT_FALSE(bare.getValueText(nullptr, text));
}

// Clearing an empty list is silent. The flushes in between matter, as an add and a clear without
// one are told as a single notice.
TEST_F(ValueListHandlerTest, ClearingAnnouncesOnlyWhatItRemoved)
{
    WzMedia::ValueListHandler handler(attribute("MusicalStyle"));
    ValueListDependent* dependent = watch(handler);
    handler.clearValues();
    EXPECT_EQ(heard(dependent), 0);
    handler.addValuesOf(Variant(u"Rock"));
    handler.clearValues();
    EXPECT_EQ(handler.countValues(), 0);
    // Both notices are one code of one object: the idle cycle tells it once.
    EXPECT_EQ(heard(dependent), 1);
    handler.addValuesOf(Variant(u"Rock"));
    EXPECT_EQ(heard(dependent), 2);
    handler.clearValues();
    EXPECT_EQ(heard(dependent), 3);
}

// The original is changed after cloning to show that the two lists do not share their values,
// while the tree and the attribute handler stay common to both.
TEST_F(ValueListHandlerTest, AClonesValuesAndCategoriesAreItsOwn)
{
    WzMedia::SubValueListHandler handler(attribute("MusicalInstrument"), tree.get());
    handler.addValuesOf(Variant(u"Brass|Horn"));
    CmArray categories(0, 2);
    categories.ownership = 1;
    categories.add(new CmVariant(u"Strings"));
    handler.setCategories(categories);
    auto* copy = static_cast<WzMedia::SubValueListHandler*>(handler.clone());
    EXPECT_EQ(copy->getTree(), tree.get());
    EXPECT_EQ(copy->getAttributeHandler(), handler.getAttributeHandler());
    EXPECT_EQ(copy->countCategories(), 1);
    CmVariant horn(u"Horn");
    // Horn is refused only if the category Strings came along, because a list without categories
    // accepts everything.
    EXPECT_FALSE(copy->acceptsValue(&horn));
    handler.clearValues();
    EXPECT_EQ(valueTexts(*copy), std::vector<std::string>{"Horn"});
    copy->releaseRef();

    // A semicolon is used here because the delimiter that attributes use could also come from
    // somewhere other than the original. The null attribute handler shows that cloning does not
    // need one.
    WzMedia::DelimitedValueListHandler characters(nullptr, u';');
    auto* characterCopy = static_cast<WzMedia::DelimitedValueListHandler*>(characters.clone());
    EXPECT_EQ(characterCopy->getDelimiter(), u';');
    characterCopy->releaseRef();
}

// A handler that checks, as it announces, that no other thread could be
// kept out of the values: the notice comes after the lock is given back.
class LockCheckingValueList : public WzMedia::ValueListHandler
{
public:
    using ValueListHandler::ValueListHandler;
    // The lock is tried from a second thread. On the announcing thread the try would prove nothing
    // if the lock lets its holder enter again.
    void deferChanged(int32 code) override
    {
        std::atomic<bool> free{false};
        std::thread other(
            [this, &free]
            {
                if (lock.tryLock())
                {
                    free = true;
                    lock.unlock();
                }
            });
        // The thread uses a reference to the local flag, so it has to end before the flag is read
        // or goes out of scope.
        other.join();
        if (!free) ++announcedUnderLock;
        ++announced;
        // The notice still has to be queued by the base class, or the dependents of this list
        // would hear nothing.
        ValueListHandler::deferChanged(code);
    }
    int32 announced = 0;
    int32 announcedUnderLock = 0;
};

TEST_F(ValueListHandlerTest, ChangesAreAnnouncedLaterAndOutsideTheLock)
{
    LockCheckingValueList handler(attribute("MusicalStyle"));
    handler.addValuesOf(Variant(u"Rock"));
    handler.clearValues();
    CmArray source(0, 2);
    source.ownership = 1;
    source.add(new CmVariant(u"Jazz"));
    handler.addAcceptedValues(source);
    // Adding, clearing and appending announce once each. They are counted as they are made, before
    // the idle cycle could merge them.
    EXPECT_EQ(handler.announced, 3);
    EXPECT_EQ(handler.announcedUnderLock, 0);

    // A dependent that reads the values in its update, told on this thread
    // while a worker keeps changing them, neither deadlocks nor is told
    // before the idle cycle.
    struct Reader : CmObject
    {
        WzMedia::ValueListHandler* handler = nullptr;
        int32 seen = 0;
        void update(CmObject*, int32) override
        {
            CmArray copy(0, 10);
            copy.ownership = 1;
            // copyValues needs the list's lock. If a notice were delivered with that lock held,
            // this call could block against the worker.
            handler->copyValues(copy, false);
            ++seen;
        }
    };
    auto* reader = new Reader;
    // The pointer is set before the reader is registered, so its update does not run with a null
    // handler.
    reader->handler = &handler;
    handler.addDependent(reader);
    std::thread worker(
        [&handler]
        {
            // Fifty different numbers join Jazz, which is the only value left after the clear, and
            // this makes 51.
            for (int32 i = 1; i <= 50; ++i)
                handler.addValuesOf(Variant(static_cast<int64>(i)));
        });
    // Notices are delivered while the worker is still adding, so reads and changes overlap. The
    // loop ends once the reader was told and all 51 values are there, or at the deadline if
    // something is stuck.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((reader->seen == 0 || handler.countValues() < 51) && std::chrono::steady_clock::now() < deadline)
        deliverValueListNotices();
    // The worker refers to the local handler, so it has to be finished before the handler goes out
    // of scope.
    worker.join();
    EXPECT_EQ(handler.countValues(), 51);
    // The last changes may have been queued after the final turn of the loop, so one more delivery
    // empties the queue before the reader leaves.
    deliverValueListNotices();
    EXPECT_GE(reader->seen, 1);
    handler.removeDependent(reader);
    reader->releaseRef();
}

} // namespace
