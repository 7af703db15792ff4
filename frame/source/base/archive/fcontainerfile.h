#pragma once
// A few named root objects in one chunked file, read back one by one. Each
// root is a pair of chunks: 'ROOT' names the root and its object's class
// (each text as a 32-bit byte count and the 8-bit bytes), 'ARCH' holds the
// object as one shared object record of the binary object archive. The header's
// size is the file length less the 12 header bytes.
//
// Opening a file reads only the ROOT chunks and remembers where each ARCH chunk
// starts; an object is read when it is first asked for by name, so a caller
// that needs one root does not pay for the others.
//
// The objects belong to the caller: the file holds no reference on them. An
// object read by `getRoot` comes with the reading's reference, which passes to
// the caller with the first answer.

#include "base/archive/friffile.h"
#include "base/containers/cmtlinkedlist.h"
#include "base/strings/vstring.h"

class CmObject;

class FContainerFile : public FRiffFile
{
public:
    static constexpr int32 kRootId = 0x524F4F54; // 'ROOT'
    static constexpr int32 kArchId = 0x41524348; // 'ARCH'

    struct RootElt
    {
        Veltraxon::String name;
        // The root object's className.
        Veltraxon::String className;
        // Not held; null until added or read.
        CmObject* object = nullptr;
        // Where the ARCH chunk header behind the ROOT chunk starts; 0 for roots
        // added here.
        int32 offset = 0;
    };

    // The stream stays the caller's.
    explicit FContainerFile(FStream* stream);
    ~FContainerFile() override;

    // Appends a root; the object is not retained. Always true.
    bool addRoot(const char* name, CmObject* object);
    // Writes the header and a ROOT and an ARCH chunk per root, in order.
    bool write(int32 formType);
    // Forgets the roots and reads the ROOT chunks of a file of this form type.
    // On failure the roots read so far stay.
    bool read(int32 formType);
    // The object of the first root with this name, read from its ARCH chunk on
    // the first request; null when there is none or it cannot be read.
    CmObject* getRoot(const char* name);
    // The index of the first root with exactly this name, -1 when none.
    int32 indexOfRoot(const char* name) const;
    // Deletes the entries; their objects stay as they are.
    void clearRoots();

    int32 countRoots() const { return roots.count(); }
    // The entry at the index, null when there is none.
    const RootElt* getRootElt(int32 index) const;

private:
    CmTLinkedList<RootElt*> roots;
};
