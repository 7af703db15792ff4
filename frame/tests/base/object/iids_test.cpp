#include "base/object/iids.h"

#include "base/utilities/fconsole.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Veltraxon;

namespace
{

struct Row
{
    const FUID* id;
    const char* hex;
};

// Every identifier with the 16 bytes it must hold, in memory order.
const Row kRows[] = {
    {&kIParameterIid, "A009BE6EDD754DCAB927D8C84A9E5AB5"},
    {&kIValueIid, "2E61B9C2AB2F47C99CFB458BDB6E4E1F"},
    {&kIValue2Iid, "F9EAE1EF63734416856041B38BF8BB15"},
    {&kUValueClassId, "D2D767F5A3B74B448A8A83FD04C1B489"},
    {&kUIntDefValueClassId, "037B1E33F364453992F209B82602C80B"},
    {&kUFloatDefValueClassId, "6120B9B17B6444D5A6FFFC83C0E7C1C7"},
    {&kUStringValueClassId, "96512EB92DE84960B2684A131CF7C5F8"},
    {&kUStringListValueClassId, "5730772A32DA4950BD57EC7C821EDC4E"},
    {&kIStringListIid, "D96D547FA0C44C71B62932490B911ACD"},
    {&kIFloatValueIid, "5FAA79E61AD74E6083C7F1E38AEB62CA"},
    {&kIValueTransformTargetIid, "ACA107D0C45E49F8A7D3B51BAB303194"},
    {&kReservedValueIid, "2F0E2EE301CB4B5E9548EDEAC4200FE0"},
    {&kUFloatTransformValueClassId, "8464205A8C3F40ADB1273E73E5E485B7"},
    {&kIPlugControllerIid, "0466B781A08611D5BECC00A0C9A636BC"},
    {&kIPlugConditionTestIid, "4C9BD1A468FB4D778DEDCCF94F01415D"},
    {&kIPlugSubControllerProviderIid, "E9E38A1DBFA84FBFA35B5F00907B66E1"},
    {&kIPlugEditNotifyIid, "FD4E5827C8984306B49DF0B78A80AF22"},
    {&kIPlugObjectIid, "0466B782A08611D5BECC00A0C9A636BC"},
    {&kIPlugApplyHandlerIid, "4E1CA221835F4145AA605EE81C07BE14"},
    {&kIPlugViewNodeFactoryIid, "53D29FE8ED00400B9E6D4DD80444B116"},
    {&kIPlugViewIid, "5BC32507D06049EAA6151B522B755B29"},
    {&kIPlugFrameIid, "367FAF01AFA946938D4DA2A0ED0882A3"},
    {&kIConsoleIid, "D2AA03D238EA4B559227188471F765D7"},
    {&kIHostViewIid, "FE89F65FC2784099AD9C9424A61BC938"},
    {&kIHostView2Iid, "D47F07780AAA4C74897CA808AC43B590"},
    {&kReservedHostViewIid, "3FD38672A1AF419CAD4952AF0E5667E1"},
    {&kISchemeIid, "A142ACACFCE644C39771DD295901F67F"},
    {&kIDrawContextIid, "C2E0503B2162487BAE0B1DEF5C41B8B8"},
    {&kIPolygonIid, "5C208435B7864DC6BD23ED67324F04E1"},
    {&kIParameterControllerLinkIid, "6A1937C85B9B4C5FBAA6082CEEAB330F"},
    {&kIParameterNotificationIid, "AF872C1862314AFFB586506090323835"},
    {&kIPlugViewProviderIid, "BB0E69FE9D7242C8B875F92ABE66FAAA"},
    {&kIPlugGuiDescriptionIid, "0466B783A08611D5BECC00A0C9A636BC"},
    {&kIPlugFileAccessIid, "4B99140E67E44D4CA93F8F4FCEE79F70"},
    {&kIPlugViewFactoryIid, "5DB44BA4F1F741D5BD3121B958BA994B"},
    {&kIGuiControllerIid, "BA4A53577FBD4845AC119E97FE77D756"},
};

int hexValue(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

} // namespace

TEST(InterfaceIds, EveryIdentifierHoldsItsBytesInMemoryOrder)
{
    ASSERT_EQ(std::size(kRows), 36u);
    for (const Row& row : kRows)
    {
        // Byte by byte, independently of the text form...
        const char* bytes = row.id->toTUID();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(static_cast<unsigned char>(bytes[i]),
                      hexValue(row.hex[2 * i]) * 16 + hexValue(row.hex[2 * i + 1]))
                << row.hex << " byte " << i;
        // ...and as the text that identifiers are stored in.
        char text[33] = {};
        row.id->toString(text);
        EXPECT_STREQ(text, row.hex);
    }
}

TEST(InterfaceIds, AreAllDistinct)
{
    std::set<std::string> seen;
    for (const Row& row : kRows)
        EXPECT_TRUE(seen.insert(std::string(row.id->toTUID(), 16)).second) << row.hex;
}

// Queries compare all 16 bytes: a change in the last one is another identifier.
TEST(InterfaceIds, ALastByteChangeIsAnotherIdentifier)
{
    FUID changed = kIConsoleIid;
    char bytes[16];
    changed.toBytes(bytes);
    bytes[15] = static_cast<char>(bytes[15] ^ 1);
    changed = bytes;
    EXPECT_NE(changed, kIConsoleIid);
    EXPECT_FALSE(iidEqual(changed.toTUID(), kIConsoleIid.toTUID()));
}

// Constant-initialised: usable by other static initialisers and by interfaces
// that define their own identifier from one of these.
namespace
{
struct ITestConsole
{
    static const FUID iid;
};
constinit const FUID ITestConsole::iid = kIConsoleIid;
} // namespace

TEST(InterfaceIds, CanDefineAnInterfaceIdentifierAtCompileTime)
{
    EXPECT_EQ(ITestConsole::iid, kIConsoleIid);
}

namespace
{
// The smallest console that can be made.
class SilentConsole : public FConsole
{
public:
    int32 write(const char16*) override { return 0; }
    using FConsole::write;
    char16 readChar() override { return 0; }
};
} // namespace

TEST(InterfaceIds, TheConsoleAnswersItsIdentifierAndNoNeighbour)
{
    auto* console = new SilentConsole;
    void* part = nullptr;
    ASSERT_EQ(console->queryInterface(kIConsoleIid, &part), kResultOk);
    EXPECT_EQ(part, static_cast<IConsole*>(console));
    console->release();

    char bytes[16];
    kIConsoleIid.toBytes(bytes);
    bytes[15] = static_cast<char>(bytes[15] + 1);
    part = console;
    EXPECT_EQ(console->queryInterface(bytes, &part), kNoInterface);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(console->getRefCount(), 1);
    console->release();
}
