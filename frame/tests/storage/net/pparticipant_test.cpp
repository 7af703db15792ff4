/*
 * Exercises PParticipant as a record of two URLs, two names, an index and a logged-on flag. The
 * tests check its empty state, the round trip through attributes, restoring from incomplete
 * attributes, ordering by index, and copying. Most of them start from the values that fill() sets,
 * which differ from the empty state, so a field lost on the way shows up. Heap objects are
 * reference-counted and are given back with releaseRef or left to an owning list.
 */
#include "storage/net/pparticipant.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Null text becomes an empty string, because building a std::u16string from a null pointer is
// undefined. A comparison with u"" therefore accepts both null and empty text.
std::u16string participantText(const FString& string)
{
    const char16* chars = string.text16();
    return chars ? std::u16string(chars) : std::u16string();
}

// The same null rule for raw pointers, such as the text16() results of the URL parts below.
std::u16string participantText(const char16* chars)
{
    return chars ? std::u16string(chars) : std::u16string();
}

// The parts of a URL that survive storing (the password does not).
void expectSameStoredParts(const FUrl& actual, const FUrl& expected)
{
    EXPECT_EQ(participantText(actual.getProtocol().text16()), participantText(expected.getProtocol().text16()));
    EXPECT_EQ(participantText(actual.getHost().text16()), participantText(expected.getHost().text16()));
    EXPECT_EQ(actual.getPort(), expected.getPort());
    EXPECT_EQ(participantText(actual.getFile().text16()), participantText(expected.getFile().text16()));
    EXPECT_EQ(participantText(actual.getUser().text16()), participantText(expected.getUser().text16()));
}

// A participant with every field set, the URLs with a user and a password.
void fill(PParticipant& participant)
{
    // The two URLs share protocol and user but differ in host, port, file and password, so mixing
    // them up fails a comparison.
    participant.getMessageUrl() = FUrl("http", "10.0.0.2", 6991, u"inbox", "alice", "secret-one");
    participant.getDataUrl() = FUrl("http", "data.example", 8080, u"store/files", "alice", "secret-two");
    participant.setUserName(u"Alice");
    participant.setSecondName(u"Studio B");
    // Negative so that the sign is tested too: read back as 64 bits, a lost sign would give
    // 4294967293 instead of -3.
    participant.setUserSessionIndex(-3);
    participant.setLoggedOn(true);
}

} // namespace

TEST(PParticipant, ANewParticipantIsEmpty)
{
    PParticipant participant;
    EXPECT_EQ(participantText(participant.getUserName()), u"");
    EXPECT_EQ(participantText(participant.getSecondName()), u"");
    EXPECT_EQ(participant.getUserSessionIndex(), 0);
    EXPECT_FALSE(participant.isLoggedOn());
    EXPECT_TRUE(participant.getMessageUrl().getProtocol().isEmpty());
    EXPECT_TRUE(participant.getDataUrl().getHost().isEmpty());

    // Creation by class name hands back a reference that the test must release itself.
    CmObject* made = FClassRegistry::instance()->createInstance("PParticipant");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PParticipant"));
    made->releaseRef();
}

TEST(PParticipant, StoresAndRestoresThroughAttributesWithoutPasswords)
{
    PParticipant original;
    fill(original);
    auto* attributes = new FAttributes;
    EXPECT_TRUE(original.storeAttributes(*attributes));

    // Each URL stores itself in its own sub-list, and never its password.
    for (const char* key : {"messageURL", "dataURL"})
    {
        SCOPED_TRACE(key);
        FAttributes* sub = attributes->getSubAttributes(key);
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->hasAttribute("Password"));
        EXPECT_TRUE(sub->hasAttribute("Host"));
    }
    EXPECT_FALSE(attributes->hasAttribute("Password"));
    EXPECT_EQ(participantText(attributes->getWideStringPtr("UserName")), u"Alice");
    EXPECT_EQ(attributes->getInt64Value("UserSessionIndex"), -3); // sign-extended
    EXPECT_EQ(attributes->getInt64Value("LoggedOn"), 1);
    // fill() did set "Studio B"; it is left out of the attributes, which is why the restored
    // participant has an empty second name.
    EXPECT_FALSE(attributes->hasAttribute("SecondName"));

    // Starts out empty, so the values checked below can come only from the attributes.
    PParticipant restored;
    EXPECT_TRUE(restored.restoreAttributes(*attributes));
    expectSameStoredParts(restored.getMessageUrl(), original.getMessageUrl());
    expectSameStoredParts(restored.getDataUrl(), original.getDataUrl());
    EXPECT_TRUE(restored.getMessageUrl().getPassword().isEmpty());
    EXPECT_TRUE(restored.getDataUrl().getPassword().isEmpty());
    EXPECT_EQ(participantText(restored.getUserName()), u"Alice");
    EXPECT_EQ(participantText(restored.getSecondName()), u""); // not saved
    EXPECT_EQ(restored.getUserSessionIndex(), -3);
    EXPECT_TRUE(restored.isLoggedOn());
    attributes->releaseRef();
}

TEST(PParticipant, MissingKeysLeaveTheFieldsAsTheyWere)
{
    PParticipant participant;
    fill(participant);
    // A copy is needed because getMessageUrl gives access to the live field, which would otherwise
    // be compared with itself.
    FUrl messageBefore(participant.getMessageUrl());
    auto* empty = new FAttributes;
    EXPECT_TRUE(participant.restoreAttributes(*empty));
    EXPECT_EQ(participantText(participant.getUserName()), u"Alice");
    EXPECT_EQ(participant.getUserSessionIndex(), -3);
    EXPECT_TRUE(participant.getMessageUrl().isEqual(&messageBefore));
    EXPECT_EQ(participantText(participant.getDataUrl().getHost().text16()), u"data.example");
    EXPECT_FALSE(participant.isLoggedOn()); // only a stored non-zero value logs on
    empty->releaseRef();

    // Only the name missing: the rest is read, the name kept.
    auto* partial = new FAttributes;
    partial->setInt("UserSessionIndex", 12);
    // 7 instead of 1 shows that the flag is a non-zero test. The empty restore above logged the
    // participant off, so a true result must come from this value.
    partial->setInt("LoggedOn", 7);
    EXPECT_TRUE(participant.restoreAttributes(*partial));
    EXPECT_EQ(participantText(participant.getUserName()), u"Alice");
    EXPECT_EQ(participant.getUserSessionIndex(), 12);
    EXPECT_TRUE(participant.isLoggedOn());
    partial->releaseRef();
}

TEST(PParticipant, OrdersByIndex)
{
    // Returns a new reference that the caller must pass on: to a unique_ptr below, or to the
    // owning list.
    auto make = [](int32 index)
    {
        auto* participant = new PParticipant;
        participant->setUserSessionIndex(index);
        return participant;
    };
    // The deleter drops the reference instead of calling delete, as the object is
    // reference-counted.
    std::unique_ptr<PParticipant, void (*)(PParticipant*)> low(make(-1),
                                                               [](PParticipant* p) { p->releaseRef(); });
    std::unique_ptr<PParticipant, void (*)(PParticipant*)> high(make(5),
                                                                [](PParticipant* p) { p->releaseRef(); });
    std::unique_ptr<PParticipant, void (*)(PParticipant*)> same(make(5),
                                                                [](PParticipant* p) { p->releaseRef(); });
    EXPECT_EQ(high->compare(low.get()), 1);
    EXPECT_EQ(low->compare(high.get()), -1);
    EXPECT_EQ(high->compare(same.get()), 0);

    CmLinkedList sorted;
    // The test keeps no pointer to the participants it adds, so the list has to own them.
    sorted.ownership = 1;
    for (int32 index : {3, -2, 8, 0, 3, 1})
        sorted.addSorted(make(index));
    std::vector<int32> order;
    // Declared after the list and therefore destroyed before it.
    std::unique_ptr<CmIterator> it(sorted.newIterator());
    while (!it->done())
        order.push_back(static_cast<PParticipant*>(it->next())->getUserSessionIndex());
    // Equal indexes are both kept: the two entries with 3 stand side by side.
    EXPECT_EQ(order, (std::vector<int32>{-2, 0, 1, 3, 3, 8}));
}

TEST(PParticipant, CopiesEveryField)
{
    PParticipant original;
    fill(original);
    PParticipant copy(original);
    EXPECT_TRUE(copy.getMessageUrl().isEqual(&original.getMessageUrl())); // password included
    EXPECT_TRUE(copy.getDataUrl().isEqual(&original.getDataUrl()));
    EXPECT_EQ(participantText(copy.getUserName()), u"Alice");
    EXPECT_EQ(participantText(copy.getSecondName()), u"Studio B");
    EXPECT_EQ(copy.getUserSessionIndex(), -3);
    EXPECT_TRUE(copy.isLoggedOn());

    CmObject* clone = original.clone();
    ASSERT_NE(clone, nullptr);
    // The second name is the telling field here: a clone made by storing and restoring attributes
    // would have lost it.
    EXPECT_EQ(participantText(static_cast<PParticipant*>(clone)->getSecondName()), u"Studio B");
    clone->releaseRef();
}
