#pragma once
// Port filters and sort orders: every list of ports the user sees (port menus,
// the port setup, the missing ports dialog) selects ports of the registry
// with a filter and puts them into one of four fixed orders.
//
// An order is a fixed list of comparers asked in turn; the first answer that
// is not 0 decides. The sorted arrays are ordered value arrays of
// PPortSorterT<Order> elements, which keep equal ports in the order they were
// added.

#include "base/containers/cmarray.h"
#include "base/containers/cmtorderedarray.h"
#include "base/strings/fstring.h"

class FNode;
class PPort;

class PPortFilter
{
public:
    enum Direction : uint16
    {
        kOutputs = 0,
        kInputs = 1,
        kBothDirections = 2,
    };
    enum Visibility : uint16
    {
        kVisible = 0,
        kHidden = 1,
        kAnyVisibility = 2,
    };
    enum ConnectionState : uint16
    {
        kConnected = 0,
        kUnconnected = 1,
        kNotExclusivelyUsed = 2, // the first connection is not exclusive (or there is none)
        kAnyConnection = 3,
    };

    // Visible ports in any connection state.
    explicit PPortFilter(uint16 direction = kBothDirections, const char8* type = nullptr);
    PPortFilter(const PPortFilter& other);
    PPortFilter& operator=(const PPortFilter& other);
    ~PPortFilter() = default;

    bool accepts(PPort* port) const;
    // Appends to the lists joined by "|".
    void addSubType(const char8* text);
    void addExcludedSubType(const char8* text);
    // The port's owner must be this very node (not held).
    void setOwner(FNode* node) { owner = node; }
    // Never accepted (not held).
    void excludePort(PPort* port);

    uint16 direction;
    uint16 visibility = kVisible;
    uint16 connectionState = kAnyConnection;
    FString type;
    FString subTypes;
    FString excludedSubTypes;
    FNode* owner = nullptr;
    CmArray excludedPorts{0, 10};
};

// Compares two ports: negative when a comes first, 0 for no preference.
class PPortComparer
{
public:
    virtual ~PPortComparer() = default;
    virtual int32 compare(PPort* a, PPort* b) const = 0;
};

// Output ports first.
class PPortDirectionComparer : public PPortComparer
{
public:
    int32 compare(PPort* a, PPort* b) const override;
};

// By the bytes of the type texts (a missing type is the empty text).
class PPortTypeComparer : public PPortComparer
{
public:
    int32 compare(PPort* a, PPort* b) const override;
};

// By rank ("merged", "virtual", "proxy", "system", "extern", "side"), else by
// the bytes of the subtype texts.
class PPortSubTypeComparer : public PPortComparer
{
public:
    int32 compare(PPort* a, PPort* b) const override;
};

// By device name, case-sensitive.
class PPortDeviceComparer : public PPortComparer
{
public:
    int32 compare(PPort* a, PPort* b) const override;
};

// By system name, case-sensitive.
class PPortNameComparer : public PPortComparer
{
public:
    int32 compare(PPort* a, PPort* b) const override;
};

// Ports of one device: by sort index when both have one, else by their places
// in the device's port array.
class PPortIndexComparer : public PPortComparer
{
public:
    int32 compare(PPort* a, PPort* b) const override;
};

// Ports of two devices: by the devices' places among their parent's children.
class PDeviceOrderComparer : public PPortComparer
{
public:
    int32 compare(PPort* a, PPort* b) const override;
};

// The four orders: their comparers in the order they are asked.
struct PStdPortSorterComparer
{
    // Direction, type, subtype: the missing ports dialog and the groups of
    // the port menu.
    static int32 compare(PPort* a, PPort* b);
};

struct PSetupPortSorterComparer
{
    // Device, direction, index: the audio port setup.
    static int32 compare(PPort* a, PPort* b);
};

struct PSetupPortSorterWithNameComparer
{
    // Device, direction, name: the port setup of other types.
    static int32 compare(PPort* a, PPort* b);
};

struct PPortValueSorterComparer
{
    // Type, subtype, device order, index: the port menu.
    static int32 compare(PPort* a, PPort* b);
};

// An element of a sorted port array: one port (not held) ordered by `Order`.
template <class Order>
class PPortSorterT
{
public:
    PPortSorterT(PPort* port = nullptr) : port(port) {}

    PPort* getPort() const { return port; }

    bool operator<(const PPortSorterT& other) const { return Order::compare(port, other.port) < 0; }
    bool operator>(const PPortSorterT& other) const { return Order::compare(port, other.port) > 0; }
    bool operator==(const PPortSorterT& other) const { return Order::compare(port, other.port) == 0; }

private:
    PPort* port;
};

template <class Order>
using PPortSortedArray = CmTOrderedArray<PPortSorterT<Order>>;
