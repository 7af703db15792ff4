#pragma once
// FUrlStream, the network stream a URL handler uses as its connection. It only
// remembers the URL it serves (not owned: the URL owns the handler, which owns
// the stream), so that the native file system can give a closed URL stream
// back to its handler.

#include "storage/net/nstream.h"

class FUrl;

class FUrlStream : public NStream
{
    // A record with a create function, but no copying clone.
    CM_DECLARE_CLASS_IDENTITY(FUrlStream, NStream)
    FClass* classInfo() const override { return &FUrlStream::classRecord; }
    static FClass classRecord;

    // Unconnected, without a URL.
    FUrlStream() = default;
    // A copy would share the connection: URL streams are not cloned.
    CmObject* clone() const override { return nullptr; }

    FUrl* getUrl() const { return url; }
    // Set by the handler right after construction.
    void setUrl(FUrl* value) { url = value; }

protected:
    FUrl* url = nullptr;
};
