/*
 * Exercises a reference-counted string object through the two interfaces it offers: the order of
 * its virtual functions, the pointers and counts queryInterface gives out, text moving between
 * 8-bit and 16-bit form, and counting from several threads at once. The tests that make an object
 * do so with new, which leaves the count at 1, so each has to end with the release that brings it
 * to 0. Within a test the steps build on one another, as counts and text width carry over from
 * line to line.
 */
#include "base/strings/plugstring.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace Veltraxon;

namespace
{

// Reads a vtable index out of a pointer to member function. It relies on the Itanium C++ ABI form
// in which a virtual function is stored as 1 plus its byte offset in the table: with 8-byte
// pointers slot 3 is stored as 25, and (25 - 1) / 8 gives 3.
template <typename Member>
std::ptrdiff_t slotOf(Member member)
{
    struct Representation
    {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    EXPECT_EQ(r.pointer & 1, 1) << "not a virtual function";
    return (r.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

} // namespace

TEST(PlugString, InterfaceSlotsKeepThePublishedOrder)
{
    EXPECT_EQ(slotOf(&IStringResult::queryInterface), 0);
    EXPECT_EQ(slotOf(&IStringResult::setText), 3);
    EXPECT_EQ(slotOf(&IString::setText8), 3);
    EXPECT_EQ(slotOf(&IString::setText16), 4);
    EXPECT_EQ(slotOf(&IString::text8), 5);
    EXPECT_EQ(slotOf(&IString::text16), 6);
    EXPECT_EQ(slotOf(&IString::takeBuffer), 7);
    EXPECT_EQ(slotOf(&IString::isWide), 8);
    // The primary table: the IStringResult operations, then the IString ones.
    EXPECT_EQ(slotOf(&PlugString::release), 2);
    // setText sits in slot 3 here, so setText8, slot 3 in IString's own table, moves to 4 and the
    // rest follow by one.
    EXPECT_EQ(slotOf(&PlugString::setText), 3);
    EXPECT_EQ(slotOf(&PlugString::setText8), 4);
    EXPECT_EQ(slotOf(&PlugString::setText16), 5);
    EXPECT_EQ(slotOf(&PlugString::text8), 6);
    EXPECT_EQ(slotOf(&PlugString::text16), 7);
    EXPECT_EQ(slotOf(&PlugString::takeBuffer), 8);
    EXPECT_EQ(slotOf(&PlugString::isWide), 9);
    EXPECT_NE(IString::iid, IStringResult::iid);
}

TEST(PlugString, QueryInterface)
{
    auto* string = new PlugString;
    void* obj = &obj;
    EXPECT_EQ(string->queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IStringResult*>(string));
    EXPECT_EQ(string->queryInterface(IStringResult::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IStringResult*>(string));
    EXPECT_EQ(string->queryInterface(IString::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IString*>(string));
    // With two interface bases the object has two addresses, so a caller must use the pointer it
    // was given for that interface.
    EXPECT_NE(obj, static_cast<void*>(static_cast<IStringResult*>(string)));

    const FUID unknown = FUID::fromHex("0123456789ABCDEF0123456789ABCDEF");
    // Starts non-null, so the check below proves that a refused query writes null.
    obj = &obj;
    EXPECT_EQ(string->queryInterface(unknown, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(string->queryInterface(IString::iid, nullptr), kNoInterface);

    // Three successful queries took three references.
    EXPECT_EQ(string->release(), 3u);
    EXPECT_EQ(string->release(), 2u);
    EXPECT_EQ(string->release(), 1u);
    EXPECT_EQ(string->addRef(), 2u);
    EXPECT_EQ(string->release(), 1u);
    EXPECT_EQ(string->release(), 0u); // frees the object and its text
}

TEST(PlugString, TextThroughBothInterfaces)
{
    auto* object = new PlugString;
    IStringResult* result = object;
    IString* string = object;
    EXPECT_TRUE(string->isWide());
    // Reading in the other width converts the object itself, which is why isWide changes after a
    // mere read.
    EXPECT_STREQ(string->text8(), "");
    EXPECT_FALSE(string->isWide());

    result->setText("caf\x8E");
    EXPECT_FALSE(string->isWide());
    EXPECT_EQ(std::u16string(string->text16()), u"caf\u00e9");
    EXPECT_TRUE(string->isWide());
    EXPECT_STREQ(string->text8(), "caf\x8E");

    string->setText16(u"\u65e5\u672c");
    EXPECT_STREQ(string->text8(), ""); // does not convert: stays 16-bit
    EXPECT_TRUE(string->isWide());
    string->setText8(nullptr);
    EXPECT_FALSE(string->isWide());
    EXPECT_EQ(string->text16()[0], 0);

    // Comes from malloc because takeBuffer takes the block over; the test does not free it.
    auto* block = static_cast<char16*>(std::malloc(3 * sizeof(char16)));
    block[0] = u'o';
    block[1] = u'k';
    block[2] = 0;
    string->takeBuffer(block, true);
    EXPECT_EQ(std::u16string(string->text16()), u"ok");
    result->release();
}

TEST(PlugString, ReferencesFromSeveralThreads)
{
    auto* string = new PlugString;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [string]
            {
                // The reference from new is held throughout, so these pairs cannot reach 0, and a
                // lost update would show in the last release.
                for (int i = 0; i < 10000; ++i)
                {
                    string->addRef();
                    string->release();
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(string->release(), 0u);
}
