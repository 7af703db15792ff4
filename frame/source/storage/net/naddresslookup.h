#pragma once
// The local host name and the dotted IPv4 addresses of the local machine, for
// the LAN messenger and, through Veltraxon::INetAddressLookup, for plug-ins.
//
// The caller's address array has no size in the interface, so the lookup
// writes at most kMaxAddresses texts and the closing null entry: a caller
// gives room for kMaxAddresses + 1 pointers.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"

namespace Veltraxon
{

class INetAddressLookup : public FUnknown
{
public:
    // Fills `addresses` with one 8-bit dotted text per local address
    // (at most 32) and a null entry, and `*hostName` with the host name.
    // kResultOk, or kResultFalse with the first entry and `*hostName` null.
    // The texts stay valid until the next call or the object's release.
    virtual tresult getLocalAddresses(const char8** addresses, const char8** hostName) = 0;

    static const FUID iid;

protected:
    ~INetAddressLookup() = default;
};

} // namespace Veltraxon

class NAddressLookupImp : public CmObject, public Veltraxon::INetAddressLookup
{
    CM_DECLARE_CLASS_NO_RECORD(NAddressLookupImp, CmObject)

    // The most address texts written into a caller's array (a null entry
    // follows them).
    static constexpr int32 kMaxAddresses = 32;
    // Room for the local host name, terminator included.
    static constexpr int32 kHostNameSize = 128;

    NAddressLookupImp();
    // A copy looks up on its own: it shares no texts.
    NAddressLookupImp(const NAddressLookupImp& other);
    ~NAddressLookupImp() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult getLocalAddresses(const char8** addresses, const char8** hostName) override;

    // Empties nothing: appends the local addresses as owned CmString texts to
    // `list` (which is made to own its elements) and sets `hostName`. False
    // when the host name or its addresses cannot be found.
    static bool lookupLocalHost(CmLinkedList& list, Veltraxon::String& hostName);
    // Writes the 8-bit texts of the list's CmStrings into `addresses`, at most
    // kMaxAddresses of them, then a null entry; the count written.
    static int32 fillAddressArray(const CmLinkedList& list, const char8** addresses);

    bool isEnabled() const { return enabled; }

private:
    bool enabled = true;
    CmLinkedList addressList;
    Veltraxon::String hostName;
};
