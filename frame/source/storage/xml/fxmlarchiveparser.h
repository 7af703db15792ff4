#pragma once
// FXmlArchiveParser reads the documents of the XML object archive.
//
// Every element's content is read by a nested parse whose user argument is a
// read context: what kind of element holds the content and the object that
// receives it (an attribute list, a queued list or a memory stream). Objects
// become FXmlInstance wrappers kept in an instance table by identifier;
// references become FXmlReference wrappers that are resolved against that
// table once the whole document has been read.

#include "storage/xml/fxmlparser.h"

#include <vector>

class CmObject;
class FAttributes;
class FXmlInstance;
class FXmlReference;
class FXmlAttribute;

class FXmlArchiveParser : public FXmlParser
{
public:
    enum ContextKind : int32
    {
        kObjectContent = 0,
        kMemberContent = 1,
        kBinaryContent = 2,
        kIntListContent = 3,
        kFloatListContent = 4,
        kStringListContent = 5,
        kObjectListContent = 6,
        kSubListContent = 7,
        kSubListItemContent = 8,
        kDocumentContent = 9,
    };

    struct ReadContext
    {
        int32 kind;
        CmObject* target;         // all kinds but the document
        const char8* rootElement; // the document: the expected root element name
        // Hexadecimal content: a pending high digit.
        bool hasDigit = false;
        uint8 highDigit = 0;
    };

    // `rootObjects` and `inlineRoots` receive the roots of an archive document;
    // `target` the values of an attribute document (null for an archive
    // document). With `wantedRoot` only that root is read.
    FXmlArchiveParser(FStream* stream, FAttributes& rootObjects, FAttributes& inlineRoots,
                      FAttributes* target, const char8* wantedRoot);
    ~FXmlArchiveParser() override;

    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument) override;
    bool endTag(const char8* name, void* userArgument) override;
    void characterData(const char8* text, int32 length, void* userArgument) override;

    // Gives each pending reference the instance with its identifier, except
    // one that would close a cycle of instances holding each other through
    // their stored state (never freed otherwise): it keeps its identifier
    // only. True.
    bool resolveReferences();
    // Whether the document's root element was found.
    bool sawRootElement() const { return rootSeen; }

private:
    // The attribute list that receives an element's value, or null.
    FAttributes* valueTarget(const ReadContext& context) const;
    // Parses the content of a non-empty element with a new context.
    bool parseContent(int32 kind, CmObject* target, bool isEmpty);
    FXmlReference* newReference(uint64 identifier);
    struct TagAttributes;
    bool readString(const TagAttributes& attributes, FAttributes* list);
    bool readItem(const ReadContext& context, const TagAttributes& attributes, bool isEmpty);
    bool readObject(const ReadContext& context, const TagAttributes& attributes, bool isEmpty);
    bool readRoot(const TagAttributes& attributes, bool isEmpty);

    FAttributes& rootObjects;
    FAttributes& inlineRoots;
    FAttributes* target;
    const char8* wantedRoot;
    uint64 wantedIdentifier = 0;
    bool rootSeen = false;
    // One reference on each instance and on each pending reference, so that a
    // value replaced in a list during the read cannot leave a dangling entry.
    // Instances by identifier, each with the number it was read as. An open
    // table in one block: a document holds one entry per object, and a node
    // per entry (and a second table for the numbers) made this a noticeable
    // share of the read.
    struct InstanceSlot
    {
        uint64 identifier = 0; // 0: free (no instance has identifier 0)
        uint64 number = 0;
        FXmlInstance* instance = nullptr;
    };
    std::vector<InstanceSlot> instances;
    size_t instancesUsed = 0;
    // The slot of `identifier`: its entry, or the free slot where it goes;
    // slotOf makes room for one more entry first, probe needs a table.
    InstanceSlot& slotOf(uint64 identifier);
    InstanceSlot& probe(uint64 identifier);
    std::vector<FXmlReference*> pendingReferences;
    // The cycle check works on instance numbers, one per instance read in
    // document order from 1, not on identifiers: a document may give several
    // instances one identifier, and only the first of them is ever a target.
    // The instance whose stored state holds each pending reference (0: none),
    // the instances whose state is being read, the instance whose state holds
    // each instance, and the number of the instance each identifier resolves to.
    std::vector<uint64> referenceOwners;
    std::vector<uint64> openInstances;
    std::vector<std::pair<uint64, uint64>> instanceOwners;
    uint64 instanceCount = 0;
};
