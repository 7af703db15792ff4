#pragma once
// The message interfaces offered to plug-ins: a message (IMessage, extended by
// IMessage2), the messenger that queues messages for a receiver (IMessenger)
// and the receiver that wants them through an interface (IMessageReceiver).
// Interfaces hold no data; the virtual functions keep the published slot order.

#include "base/object/funknown.h"

namespace Veltraxon
{

// A named bag of keyed values. Keys are 8-bit texts; text values are copied
// into the message. Setters answer kResultOk, or kResultFalse when the value
// could not be stored.
class IMessage : public FUnknown
{
public:
    // Exact, case-sensitive comparison with the whole name.
    virtual bool isMessage(const char8* name) = 0;
    // Never null; a 16-bit name is converted to 8-bit text in place.
    virtual const char8* getName() = 0;
    virtual tresult setName(const char8* name) = 0;
    virtual tresult setInt(const char8* key, int64 value) = 0;
    // kResultOk when the key exists (text is parsed), else kResultFalse and 0.
    virtual tresult getInt(const char8* key, int64& value) = 0;
    virtual tresult setFloat(const char8* key, double value) = 0;
    // kResultOk when the key exists (text is parsed), else kResultFalse and 0.0.
    virtual tresult getFloat(const char8* key, double& value) = 0;
    virtual tresult setString8(const char8* key, const char8* text) = 0;
    // Null when missing or not text; 16-bit text is converted in place.
    virtual const char8* getString8(const char8* key) = 0;
    // The message holds a reference until the value is replaced or it dies.
    virtual tresult setUnknown(const char8* key, FUnknown* unknown) = 0;
    // The interface of an interface value or the object of an object value;
    // no reference added.
    virtual FUnknown* getUnknown(const char8* key) = 0;
    virtual tresult setString16(const char8* key, const char16* text) = 0;
    // Null when missing or not text; 8-bit text is converted in place.
    virtual const char16* getString16(const char8* key) = 0;

    static const FUID iid;

protected:
    ~IMessage() = default;
};

// The second table repeats the 16-bit text pair behind the first. One name
// cannot be declared twice with one signature, so the repeated slots carry a
// suffix; they do exactly what setString16 and getString16 do.
class IMessage2 : public IMessage
{
public:
    virtual tresult setString16Entry2(const char8* key, const char16* text) = 0;
    virtual const char16* getString16Entry2(const char8* key) = 0;

    static const FUID iid;

protected:
    ~IMessage2() = default;
};

// A receiver that implements this gets posted messages here instead of
// through its framework object's notify.
class IMessageReceiver : public FUnknown
{
public:
    virtual tresult receiveMessage(IMessage* message) = 0;

    static const FUID iid;

protected:
    ~IMessageReceiver() = default;
};

class IMessenger : public FUnknown
{
public:
    // Queues the message (a framework message; anything else is refused with
    // kResultFalse) for the receiver. The caller keeps its own reference.
    virtual tresult postMessage(FUnknown* receiver, FUnknown* message) = 0;
    // Drops the receiver's queued messages of the message's name, or all of
    // them when `message` is null or not a framework message. kResultOk.
    virtual tresult cancelMessages(FUnknown* receiver, FUnknown* message) = 0;
    // A null receiver asks whether anything waits for the next delivery.
    virtual bool hasMessages(FUnknown* receiver) = 0;

    static const FUID iid;

protected:
    ~IMessenger() = default;
};

} // namespace Veltraxon
