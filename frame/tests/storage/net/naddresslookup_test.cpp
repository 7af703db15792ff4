/*
 * Checks NAddressLookupImp at three levels: the helper that copies a list of address texts into a
 * caller's array, the lookup of this machine's own addresses, and access through the interface and
 * the host class registry. Expected addresses come from the socket layer at run time, so the tests
 * hold on machines whose host name resolves and on those where it does not. Output arrays are
 * filled with marker texts first, which shows which entries a call wrote.
 */
#include "storage/net/naddresslookup.h"

#include "base/notify/fhostclasses.h"
#include "base/strings/fstring.h"
#include "platform/net/socket.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(NAddressLookup, FillsAtMostTheBoundAndANullEntry)
{
    const struct
    {
        int32 count;
        // Addresses stored, not counting the null entry after them. A list of kMaxAddresses + 8
        // loses its last 8.
        int32 written;
    } cases[] = {{0, 0},
                 {2, 2},
                 {NAddressLookupImp::kMaxAddresses, NAddressLookupImp::kMaxAddresses},
                 {NAddressLookupImp::kMaxAddresses + 8, NAddressLookupImp::kMaxAddresses}};
    const char8* sentinel = "untouched";
    for (const auto& c : cases)
    {
        CmLinkedList list;
        list.ownership = 1;
        for (int32 i = 0; i < c.count; ++i)
            list.append(new CmString(("10.0.0." + std::to_string(i)).c_str()));
        // Four entries more than the bound: with a full list the null lands at index
        // kMaxAddresses, and three entries behind it must stay untouched.
        std::vector<const char8*> array(NAddressLookupImp::kMaxAddresses + 4, sentinel);
        EXPECT_EQ(NAddressLookupImp::fillAddressArray(list, array.data()), c.written) << c.count;
        for (int32 i = 0; i < c.written; ++i)
            EXPECT_EQ(std::string(array[i]), "10.0.0." + std::to_string(i));
        EXPECT_EQ(array[c.written], nullptr) << c.count;
        // Both sides are pointers, so this compares addresses: the entry must still be the very
        // marker pointer put there.
        for (size_t i = c.written + 1; i < array.size(); ++i)
            EXPECT_EQ(array[i], sentinel) << c.count << " entry " << i;
    }
    // With an empty list a null array is accepted, and the count is 0.
    EXPECT_EQ(NAddressLookupImp::fillAddressArray(CmLinkedList(), nullptr), 0);
}

TEST(NAddressLookup, AnswersTheLocalHostAsTheResolverSeesIt)
{
    // What this machine has: its host name and the addresses of that name,
    // or nothing when the name does not resolve here.
    char hostName[NAddressLookupImp::kHostNameSize] = {};
    ASSERT_TRUE(Platform::Socket::getHostName(hostName, sizeof(hostName)));
    std::vector<uint32_t> expected;
    bool resolves = Platform::Socket::lookupHost(hostName, &expected);

    auto* lookup = new NAddressLookupImp;
    EXPECT_TRUE(lookup->isEnabled());
    // One entry beyond the bound leaves room for the closing null. The stale texts prove that a
    // failed lookup really clears the first entry and the name.
    std::vector<const char8*> addresses(NAddressLookupImp::kMaxAddresses + 1, "stale");
    const char8* name = "stale";
    tresult result = lookup->getLocalAddresses(addresses.data(), &name);
    if (!resolves)
    {
        EXPECT_EQ(result, Veltraxon::kResultFalse);
        EXPECT_EQ(addresses[0], nullptr);
        EXPECT_EQ(name, nullptr);
    }
    else
    {
        ASSERT_EQ(result, Veltraxon::kResultOk);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, hostName);
        // The resolver may know more addresses than the lookup hands out, so only the first
        // kMaxAddresses are compared, in the resolver's order.
        size_t count = std::min<size_t>(expected.size(), NAddressLookupImp::kMaxAddresses);
        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_NE(addresses[i], nullptr);
            EXPECT_EQ(std::string(addresses[i]), Platform::Socket::formatAddress(expected[i]));
        }
        EXPECT_EQ(addresses[count], nullptr);

        // A second call answers the same and replaces the texts.
        std::vector<const char8*> again(NAddressLookupImp::kMaxAddresses + 1, "stale");
        // The name is optional: a null pointer for it must not change the result.
        EXPECT_EQ(lookup->getLocalAddresses(again.data(), nullptr), Veltraxon::kResultOk);
        EXPECT_STREQ(again[0], Platform::Socket::formatAddress(expected[0]).c_str());
    }
    lookup->release();
}

TEST(NAddressLookup, InterfaceAndHostClass)
{
    auto* lookup = new NAddressLookupImp;
    void* interface = nullptr;
    ASSERT_EQ(lookup->queryInterface(Veltraxon::INetAddressLookup::iid, &interface), Veltraxon::kResultOk);
    // A void pointer carries no type, so it must hold the address of the interface part itself;
    // otherwise the cast back on the next line would be wrong.
    EXPECT_EQ(interface, static_cast<Veltraxon::INetAddressLookup*>(lookup));
    static_cast<Veltraxon::INetAddressLookup*>(interface)->release();
    ASSERT_EQ(lookup->queryInterface(Veltraxon::FUnknown::iid, &interface), Veltraxon::kResultOk);
    static_cast<Veltraxon::FUnknown*>(interface)->release();
    lookup->release();

    // Registrars run before the registry is asked for an instance by identifier.
    FHostClasses::runRegistrars();
    const char identifier[16] = {char(0xBF), char(0x9D), 0x43,       0x6F,       char(0xF7), char(0x92),
                                 0x46,       0x35,       char(0x89), char(0xED), 0x12,       0x34,
                                 char(0x82), char(0x9B), 0x3E,       char(0x9F)};
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(identifier);
    ASSERT_NE(unknown, nullptr);
    void* asked = nullptr;
    // The same 16 bytes serve as class identifier above and as interface identifier here.
    ASSERT_EQ(unknown->queryInterface(identifier, &asked), Veltraxon::kResultOk);
    auto* addresses = static_cast<Veltraxon::INetAddressLookup*>(asked);
    const char8* list[NAddressLookupImp::kMaxAddresses + 1] = {};
    const char8* name = nullptr;
    tresult result = addresses->getLocalAddresses(list, &name);
    // Either result is right, since the host name may not resolve on this machine.
    EXPECT_TRUE(result == Veltraxon::kResultOk || result == Veltraxon::kResultFalse);
    // Creation and the query each gave a reference, so two releases are needed.
    addresses->release();
    unknown->release();
}
