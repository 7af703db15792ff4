// Port filters and the four sort orders.

#include "model/devices/ports/pportfilter.h"

#include "devicetesting.h"
#include "model/devices/ports/pportdescriptor.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;

namespace
{

// Adds the ports one at a time in the order given, then reads them back in array order. The order
// of the argument list is therefore the insertion order, which matters when Order calls two ports
// equal.
template <class Order>
std::vector<PPort*> sorted(std::initializer_list<PPort*> ports)
{
    PPortSortedArray<Order> array(0, 10);
    for (PPort* port : ports)
        array.add(port);
    std::vector<PPort*> result;
    for (int32 i = 0; i < array.count(); ++i)
        result.push_back(array.at(i)->getPort());
    return result;
}

} // namespace

// Each case runs one filter over the same seven ports and compares the exact list it lets through,
// so a port added here has to be considered in every expected list.
TEST(PPortFilter, AcceptsByDirectionVisibilityConnectionTypeSubtypesOwnerAndExclusion)
{
    DeviceHolder device("Device");
    auto* out = device.addOutput(new TestMultiOutput(device.get(), "Out", "midi", "system"), false);
    auto* in = device.addInput(new TestInput(device.get(), "In", "midi", "extern"), false);
    auto* hidden = device.addOutput(new TestOutput(device.get(), "Hidden", "midi", "system"), false);
    // No other subtype or state rules this port out: it is an unconnected midi output of subtype
    // "system". It still turns up in the "hidden only" case alone, because a filter with default
    // visibility refuses hidden ports.
    hidden->setFlags(PPort::kHidden);
    auto* virtualPort = device.addOutput(new TestOutput(device.get(), "Virtual", "midi", "virtual"), false);
    auto* audio = device.addOutput(new TestOutput(device.get(), "Audio", "audio", "system"), false);
    DeviceHolder other("Other");
    auto* exclusive = other.addInput(new TestInput(other.get(), "Exclusive", "midi"), false);
    exclusive->setFlags(PPort::kExclusive);
    auto* free = other.addOutput(new TestMultiOutput(other.get(), "Free", "midi", "system"), false);
    // This is the one link in the setup. It makes out and exclusive the two "connected" ports and
    // leaves the others "unconnected".
    out->connect(exclusive);

    struct Case
    {
        const char* what;
        PPortFilter filter;
        std::vector<PPort*> accepted;
    };
    std::vector<Case> cases;
    cases.push_back({"outputs only", PPortFilter(PPortFilter::kOutputs), {out, virtualPort, audio, free}});
    cases.push_back({"inputs only", PPortFilter(PPortFilter::kInputs), {in, exclusive}});
    PPortFilter hiddenOnly;
    hiddenOnly.visibility = PPortFilter::kHidden;
    cases.push_back({"hidden only", hiddenOnly, {hidden}});
    PPortFilter notExclusive;
    notExclusive.connectionState = PPortFilter::kNotExclusivelyUsed;
    // The exclusive port is itself used by a plain first peer; the multi output
    // is used by an exclusive one.
    cases.push_back(
        {"first connection not exclusive", notExclusive, {in, virtualPort, audio, exclusive, free}});
    PPortFilter connected;
    connected.connectionState = PPortFilter::kConnected;
    cases.push_back({"connected", connected, {out, exclusive}});
    PPortFilter unconnected;
    unconnected.connectionState = PPortFilter::kUnconnected;
    cases.push_back({"unconnected", unconnected, {in, virtualPort, audio, free}});
    // The filter says "AUDIO" and the port says "audio": types are matched without regard to case.
    cases.push_back({"type", PPortFilter(PPortFilter::kBothDirections, "AUDIO"), {audio}});
    PPortFilter subtypes;
    subtypes.addSubType("system");
    // The blanks around the word do not stop it from matching the "extern" port, though they stay
    // in the stored text checked further down. The exclusive port has no subtype and so fails a
    // filter that names some.
    subtypes.addSubType(" extern ");
    cases.push_back({"subtypes system|extern", subtypes, {out, in, audio, free}});
    PPortFilter excluded(PPortFilter::kOutputs);
    // One call can carry several subtypes joined by a bar. The visible outputs are all either
    // "virtual" or "system", so nothing is left.
    excluded.addExcludedSubType("virtual|system");
    cases.push_back({"excluded subtypes", excluded, {}});
    PPortFilter owned;
    owned.setOwner(other.get());
    // The owner narrows the ports to exclusive and free, and the exclusion then takes out free.
    owned.excludePort(free);
    cases.push_back({"owner and excluded port", owned, {exclusive}});

    // Vectors are compared element by element, so the accepted list of every case must follow the
    // order used here.
    const std::vector<PPort*> all{out, in, hidden, virtualPort, audio, exclusive, free};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<PPort*> accepted;
        for (PPort* port : all)
            if (c.filter.accepts(port)) accepted.push_back(port);
        EXPECT_EQ(accepted, c.accepted);
    }
    // Each added subtype is appended behind a bar exactly as it was passed, with no trimming when
    // it is stored.
    EXPECT_EQ(text8(subtypes.subTypes), "system| extern ");

    // A copy keeps every field, the excluded ports too.
    PPortFilter copy(owned);
    EXPECT_FALSE(copy.accepts(free));
    EXPECT_TRUE(copy.accepts(exclusive));
    // Takes the link down while the devices at both ends still exist.
    out->disconnectAll();
}

TEST(PPortFilter, AliasPortsAreRefusedByExcludingTheirSubtype)
{
    auto* descriptor = new PPortDescriptor;
    descriptor->id.assign("I|Gone|Port");
    descriptor->type.assign("midi");
    auto* alias = new PAliasPort(descriptor);
    descriptor->releaseRef();
    // An identity that begins with "I" belongs to an output port, so this alias passes a filter
    // for outputs of its type.
    PPortFilter filter(PPortFilter::kOutputs, "midi");
    EXPECT_TRUE(filter.accepts(alias));
    // The descriptor was given no subtype; "alias" is what the alias port itself answers to.
    filter.addExcludedSubType("alias");
    EXPECT_FALSE(filter.accepts(alias));
    EXPECT_FALSE(filter.accepts(nullptr));
    alias->releaseRef();
}

// The ports have no owner, so these comparers have to work from the port's own type, subtype,
// direction and name. A negative result puts the first argument in front.
TEST(PPortComparers, OrderTypesSubtypesDirectionsAndNames)
{
    TestOutput audio(nullptr, "A", "audio");
    TestOutput midi(nullptr, "M", "midi");
    TestOutput noType(nullptr, "N", nullptr);
    TestOutput merged(nullptr, "1", "midi", "merged");
    TestOutput system(nullptr, "2", "midi", "system");
    TestOutput side(nullptr, "3", "midi", "side");
    TestOutput plain(nullptr, "4", "midi");
    TestInput input(nullptr, "I", "midi");

    EXPECT_LT(PPortTypeComparer().compare(&audio, &midi), 0);
    EXPECT_GT(PPortTypeComparer().compare(&midi, &audio), 0);
    // A port without a type sorts in front of one that has a type.
    EXPECT_GT(PPortTypeComparer().compare(&audio, &noType), 0);
    EXPECT_EQ(PPortTypeComparer().compare(&midi, &input), 0);
    EXPECT_LT(PPortSubTypeComparer().compare(&merged, &system), 0);
    // Subtypes are not in plain text order: "side" would come before "system" alphabetically, yet
    // it sorts behind it, and "merged" comes before both.
    EXPECT_GT(PPortSubTypeComparer().compare(&side, &system), 0);
    // "system" against no subtype: the bytes of "system" and of the empty text.
    EXPECT_GT(PPortSubTypeComparer().compare(&system, &plain), 0);
    EXPECT_LT(PPortSubTypeComparer().compare(&plain, &system), 0);
    EXPECT_EQ(PPortSubTypeComparer().compare(&plain, &noType), 0);
    // Outputs come before inputs.
    EXPECT_LT(PPortDirectionComparer().compare(&midi, &input), 0);
    EXPECT_GT(PPortDirectionComparer().compare(&input, &midi), 0);
    EXPECT_LT(PPortNameComparer().compare(&merged, &system), 0);
}

TEST(PPortComparers, PortsOfOneDeviceKeepTheDeviceOrderUnlessTheyHaveSortIndices)
{
    DeviceHolder device("Card");
    auto* first = device.addOutput(new TestOutput(device.get(), "Z", "audio"), false);
    auto* second = device.addOutput(new TestOutput(device.get(), "A", "audio"), false);
    auto* third = device.addOutput(new TestOutput(device.get(), "M", "audio"), false);
    // With the sort indices untouched, the order in which the device got its ports decides, not
    // the order of insertion or the names.
    EXPECT_EQ(sorted<PSetupPortSorterComparer>({third, first, second}),
              (std::vector<PPort*>{first, second, third}));
    // The same ports by name give A, M, Z, which is second, third, first.
    EXPECT_EQ(sorted<PSetupPortSorterWithNameComparer>({third, first, second}),
              (std::vector<PPort*>{second, third, first}));
    // Indices 1, 5 and 9 now outrank the device order, giving third, first, second.
    first->sortIndex = 5;
    second->sortIndex = 9;
    third->sortIndex = 1;
    EXPECT_EQ(sorted<PSetupPortSorterComparer>({first, second, third}),
              (std::vector<PPort*>{third, first, second}));

    // Ports of different devices: by the devices' places under their parent.
    auto* root = new PDeviceNode("Root");
    // The names run against the order in which the two devices are added to the root, so sorting
    // by place and sorting by device name give opposite results in the checks below.
    auto* later = new PDevice("B Later");
    auto* earlier = new PDevice("A Earlier");
    root->addChild(later);
    root->addChild(earlier);
    TestOutput onLater(later, "Out", "midi");
    TestOutput onEarlier(earlier, "Out", "midi");
    EXPECT_LT(PDeviceOrderComparer().compare(&onLater, &onEarlier), 0);
    EXPECT_LT(PPortDeviceComparer().compare(&onEarlier, &onLater), 0);
    EXPECT_GT(PDeviceOrderComparer().compare(&onLater, first), 0); // "Card" has no parent: 0 against -1
    EXPECT_EQ(sorted<PPortValueSorterComparer>({&onEarlier, &onLater}),
              (std::vector<PPort*>{&onLater, &onEarlier}));
    root->releaseRef();
}

TEST(PPortComparers, EqualPortsKeepTheirInsertionOrder)
{
    TestOutput a(nullptr, "A", "midi", "system");
    TestOutput b(nullptr, "B", "midi", "system");
    TestOutput c(nullptr, "C", "midi", "system");
    TestOutput audio(nullptr, "D", "audio", "system");
    // Type puts the audio port first. The three midi ports compare equal and stay as inserted, b,
    // c, a; their names are not used to break the tie.
    EXPECT_EQ(sorted<PStdPortSorterComparer>({&b, &c, &audio, &a}),
              (std::vector<PPort*>{&audio, &b, &c, &a}));
}
