#include "storage/net/naddresslookup.h"

#include "base/notify/fhostclasses.h"
#include "base/strings/fstring.h"
#include "platform/net/socket.h"

#include <vector>

QUIVRA_DEFINE_IID(Veltraxon::INetAddressLookup, "BF9D436FF792463589ED1234829B3E9F");

namespace
{

Veltraxon::FUnknown* newAddressLookup()
{
    return static_cast<Veltraxon::INetAddressLookup*>(new NAddressLookupImp);
}

struct HostClassRegistration
{
    HostClassRegistration()
    {
        FHostClasses::addRegistrar(
            []() { FHostClasses::registerClass(Veltraxon::INetAddressLookup::iid, &newAddressLookup); });
    }
} hostClassRegistration;

} // namespace

NAddressLookupImp::NAddressLookupImp()
{
    addressList.ownership = 1;
}

NAddressLookupImp::NAddressLookupImp(const NAddressLookupImp& other)
    : CmObject(other), Veltraxon::INetAddressLookup(), enabled(other.enabled)
{
    addressList.ownership = 1;
}

NAddressLookupImp::~NAddressLookupImp() = default;

tresult NAddressLookupImp::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::INetAddressLookup::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::INetAddressLookup*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

uint32 NAddressLookupImp::addRef()
{
    return CmObject::addRef();
}

uint32 NAddressLookupImp::release()
{
    return CmObject::release();
}

tresult NAddressLookupImp::getLocalAddresses(const char8** addresses, const char8** hostNameOut)
{
    if (!enabled) return Veltraxon::kResultFalse;
    addressList.removeAll();
    hostName.assign("");
    if (!lookupLocalHost(addressList, hostName))
    {
        if (addresses) addresses[0] = nullptr;
        if (hostNameOut) *hostNameOut = nullptr;
        return Veltraxon::kResultFalse;
    }
    if (addresses) fillAddressArray(addressList, addresses);
    if (hostNameOut)
    {
        const char8* text = hostName.text8();
        *hostNameOut = text ? text : "";
    }
    return Veltraxon::kResultOk;
}

bool NAddressLookupImp::lookupLocalHost(CmLinkedList& list, Veltraxon::String& name)
{
    char8 buffer[kHostNameSize] = {};
    if (!Platform::Socket::getHostName(buffer, sizeof(buffer))) return false;
    name.assign(buffer);
    std::vector<uint32_t> found;
    if (!Platform::Socket::lookupHost(buffer, &found)) return false;
    list.ownership = 1;
    for (uint32_t address : found)
        list.append(new CmString(Platform::Socket::formatAddress(address).c_str()));
    return true;
}

int32 NAddressLookupImp::fillAddressArray(const CmLinkedList& list, const char8** addresses)
{
    if (!addresses) return 0;
    int32 written = 0;
    CmIterator* iterator = list.newIterator();
    while (written < kMaxAddresses && !iterator->done())
    {
        auto* text = dynamic_cast<CmString*>(iterator->next());
        if (text) addresses[written++] = text->text8();
    }
    delete iterator;
    addresses[written] = nullptr;
    return written;
}
