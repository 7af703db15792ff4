#pragma once
// The binary object archive: whole object graphs written as records, each
// object by class name so that a reader can make it through the class registry.
// This is the minimal form the base containers and the object model need; the
// full archive family replaces it later.
//
// Record format (integers through the stream's streamer, so the stream's byte
// order applies):
//   int16 tag
//     0  null object
//     1  object:        name, uint16 version, block
//     2  shared object: name, uint16 version, block; the object gets the next
//                       index (from 0) in the archive's table of shared objects
//     3  reference:     int32 index into that table
//   name  = int32 length (1..1024) and that many bytes, the class record's
//           persistent name without a terminator
//   block = int32 size, then the object's own writeBinary data
// The sized block lets a reader step over an object it cannot make or read.
// An object enters the table before its own data is written or read, so an
// object graph may refer back to an object that is still being written.
//
// Error codes (`getError`): -98 an object could not be written, or its class
// could not be made on reading; -97 an object's readBinary failed or a record
// is corrupt; -100 the object read is not of the class asked for; -99 no code
// set but the stream failed.

#include "base/object/ftypes.h"

#include <unordered_map>
#include <vector>

class CmObject;
class FStream;

class FArchive
{
public:
    // The stream stays the caller's; it must outlive the archive.
    explicit FArchive(FStream* stream) : stream(stream) {}
    virtual ~FArchive() = default;

    FArchive(const FArchive&) = delete;
    FArchive& operator=(const FArchive&) = delete;

    FStream* getStream() const { return stream; }

    // The error code, 0 when none; when none is set but the stream failed, sets
    // and answers -99.
    int32 getError();
    void setError(int32 code) { error = code; }
    // Clears the code and the stream's failure mark.
    void clearError();

    // Writes one object record (null allowed). With `shared`, an object already
    // written to this archive becomes a reference to it. False and nothing
    // written when the archive already has an error; false with -98 when the
    // object cannot be written.
    virtual bool writeObject(CmObject* object, bool shared) = 0;
    // Reads the next object record; the answer carries one reference for the
    // caller. `className`, when given, must be accepted by the object's isA.
    virtual CmObject* readObject(const char* className, bool shared) = 0;

    // While an object's readBinary runs: the class version that was stored.
    uint16 getClassVersion() const { return classVersion; }

protected:
    FStream* stream;
    int32 error = 0;
    uint16 classVersion = 0;
};

class FNewArchive : public FArchive
{
public:
    FNewArchive(FStream* stream, bool writing);
    // Gives back the references the shared tables hold.
    ~FNewArchive() override;

    bool isWriting() const { return writing; }

    bool writeObject(CmObject* object, bool shared) override;
    CmObject* readObject(const char* className, bool shared) override;

private:
    bool writing;
    // Writing: each shared object's index. The table holds a reference, so a
    // freed object's address cannot be mistaken for one already written.
    std::unordered_map<CmObject*, int32> written;
    // Reading: the shared objects by index (null for one whose read failed),
    // each with a reference of the table's.
    std::vector<CmObject*> read;
};
