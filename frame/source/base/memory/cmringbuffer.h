#pragma once
// CmRingBuffer is a byte ring (first in, first out), offered to plug-ins as
// Veltraxon::IRingBuffer. Its storage holds one byte more than the capacity and
// that byte always stays unused, so equal read and write positions mean empty.
//
// It takes no lock. The writer only moves the write position and the reader
// only the read position, each published with release order, so one writer
// thread and one reader thread may share a ring; `setSize`, `reset` and copying
// need the ring to themselves.

#include "base/memory/buffer.h"

#include <atomic>

namespace Veltraxon
{

class IRingBuffer : public FUnknown
{
public:
    // Replaces the storage; buffered data is lost.
    virtual tresult setSize(uint32 capacity) = 0;
    virtual uint32 getSize() = 0;
    // Bytes that can be written now.
    virtual uint32 getFree() = 0;
    // Bytes that can be read now.
    virtual uint32 getUsed() = 0;
    // Answers the bytes written.
    virtual uint32 write(const void* data, uint32 count) = 0;
    // Answers the bytes read.
    virtual uint32 read(void* data, uint32 count) = 0;
    virtual void reset() = 0;

    static const FUID iid;

protected:
    ~IRingBuffer() = default;
};

} // namespace Veltraxon

class CmRingBuffer : public CmObject, public Veltraxon::IRingBuffer
{
public:
    CM_DECLARE_CLASS_NO_RECORD(CmRingBuffer, CmObject)

    explicit CmRingBuffer(uint32 capacity = 0);
    CmRingBuffer(const CmRingBuffer& other);
    CmRingBuffer& operator=(const CmRingBuffer&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    uint32 write(const void* data, uint32 count) override;
    uint32 read(void* data, uint32 count) override;
    uint32 getFree() override;
    uint32 getUsed() override;
    uint32 getSize() override;
    // Result 0; 1 when the storage cannot be had (the ring is then of capacity 0).
    tresult setSize(uint32 capacity) override;
    void reset() override;

    // The host-class getter: a new ring of capacity 0 as its interface, with
    // one reference for the caller, who sizes it with `setSize`.
    static Veltraxon::FUnknown* createForHost();

private:
    uint32 freeFor(uint32 writeAt, uint32 readAt) const;

    Veltraxon::Buffer storage;
    std::atomic<uint32> writePosition{0};
    std::atomic<uint32> readPosition{0};
};
