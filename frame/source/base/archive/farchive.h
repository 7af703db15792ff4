#pragma once
// FArchive, the base of the binary object archives.
//
// An archive binds one stream in one direction for one save or load. Objects
// write their plain fields straight onto the stream (its streamer part) and
// their sub-objects through writeObject/readObject, which is where the derived
// archives record classes by name and version and keep the identity of objects
// that occur more than once. Failures do not stop anything by themselves: they
// leave a negative code that callers test with getError() at the end, so that a
// loader can read as far as the data allows and decide afterwards.
//
// The base also keeps the process-wide reset hooks, which every writing archive
// runs as it is made so that writers of once-per-archive tables start afresh.

#include "base/object/ftypes.h"

#include <vector>

class CmObject;
class FClass;
class FStream;

class FArchive
{
public:
    // Error codes (no texts; callers compare with 0).
    static constexpr int32 kLoadFailed = -97;   // an object's own load answered false
    static constexpr int32 kBadData = -98;      // malformed or incomplete data; a save answered false
    static constexpr int32 kStreamFailed = -99; // the stream can no longer be trusted
    static constexpr int32 kWrongClass = -100;  // an object of another class than asked for

    // The stream is not owned and may be null; the archive never closes it.
    FArchive(FStream* stream, bool writing);
    virtual ~FArchive();

    FArchive(const FArchive&) = delete;
    FArchive& operator=(const FArchive&) = delete;

    // Virtual operations in slot order.
    virtual CmObject* readObject(const char* className);
    virtual bool writeObject(CmObject* object);
    virtual bool writeObject(CmObject* object, bool shared) = 0;
    virtual CmObject* readObject(const char* className, bool shared) = 0;
    virtual int32 getVersion();
    virtual int32 getClassVersion(const char* className);
    virtual bool keepObject(CmObject* object);
    virtual bool writeClass(FClass* cls) = 0;
    virtual FClass* readClass() = 0;

    // The stored code; when none is stored but the stream is no longer valid,
    // stores and answers -99 from then on.
    int32 getError();
    // Lets a reader that skips a damaged entry go on with the next one. The
    // archive itself never clears a code.
    void clearError() { error = 0; }

    FStream* getStream() const { return stream; }
    bool isWriting() const { return writing; }

    // Objects that back-references may not reach for now. An attribute list
    // read in its binary form keeps every object its record names, so a
    // back-reference from inside the record to the list itself (or to a list
    // that encloses it) would make the list hold itself: a cycle that is never
    // freed. The list is closed while its record is read; a back-reference to
    // a closed object fails with kBadData, which readers pass over.
    // Containers are closed while they read their elements, for the same
    // reason: a container that held itself would never be freed.
    void closeToReferences(const CmObject* object) { closedObjects.push_back(object); }
    void reopenToReferences() { closedObjects.pop_back(); }
    // Closes an object to references for the life of the guard.
    class ClosedTo
    {
    public:
        ClosedTo(FArchive& archive, const CmObject* object) : archive(archive)
        {
            archive.closeToReferences(object);
        }
        ~ClosedTo() { archive.reopenToReferences(); }
        ClosedTo(const ClosedTo&) = delete;
        ClosedTo& operator=(const ClosedTo&) = delete;

    private:
        FArchive& archive;
    };
    bool isClosedToReferences(const CmObject* object) const;
    // True once after a back-reference to a closed object was refused, so
    // that a reader can pass over that one entry and go on.
    bool takeRefusedReference()
    {
        const bool refused = refusedReference;
        refusedReference = false;
        return refused;
    }

    // Reset hooks: appended in registration order, never removed.
    static void addResetHook(void (*hook)());
    static void runResetHooks();

protected:
    // Objects whose data is being written, innermost last. An object that
    // holds itself is written in full once, and from inside itself only as a
    // reference back to that record (when it was written shared); asked for
    // in full again, a writer would write it inside itself without end. The
    // derived archives' writeObject therefore enters each object here and
    // refuses one that is entered already, with kBadData, as the readers
    // refuse a back-reference into an object they are still reading.
    bool enterWriting(CmObject* object);
    void leaveWriting() { writingObjects.pop_back(); }
    class Writing
    {
    public:
        Writing(FArchive& archive, CmObject* object) : archive(archive), entered(archive.enterWriting(object))
        {
        }
        ~Writing()
        {
            if (entered) archive.leaveWriting();
        }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
        explicit operator bool() const { return entered; }

    private:
        FArchive& archive;
        bool entered;
    };

    // The object (with the caller's reference) when it is of the class asked
    // for or no class was asked for; otherwise it is released, the error is
    // kWrongClass and the answer null.
    CmObject* acceptAs(CmObject* object, const char* className);

    FStream* stream;
    bool writing;
    int32 error = 0;
    // While an object loads: the version its class had when it was written.
    int32 version = 0;
    std::vector<const CmObject*> closedObjects;
    std::vector<const CmObject*> writingObjects;
    bool refusedReference = false;
};
