#pragma once
// The iXML chunk: an XML document with the root "BWFXML" that recorders and
// editors keep in WAV, Wave64 and AIFF files.
//
// Reading parses the document into a tree of element nodes (`AIXmlAttributes`,
// entries kept in name order) and maps a fixed table of element paths of the
// published vocabulary (NOTE, SCENE, TAKE, SPEED/MASTER_SPEED, TRACK_LIST,
// BEXT/...) onto the audio file's attribute keys. Every other attribute the
// file may carry travels in a private section "VELTRAXON/ATTR_LIST/ATTR"
// with its name, type, flags and value, so stored metadata comes back whole.
// Building starts from the file's existing document, so elements other
// programs wrote stay, updates the table's elements from the attributes,
// rebuilds the private section and writes the tree with tabs and CR LF; an
// odd length gets a trailing space so the chunk never needs a pad byte.
//
// A document is read from exactly its chunk's bytes. Its depth is bounded, so
// a forged document can neither run into the sample data nor nest the tree
// (and the recursion over it) without limit.

#include "base/object/cmobject.h"
#include "storage/xml/fxmlparser2.h"
#include "storage/xml/fxmlwriter.h"

#include <map>
#include <string>
#include <vector>

class FMemoryStream;
class FStream;

namespace WzMedia
{

class IAttributes;

class IXmlHandler : public Veltraxon::FUnknown
{
public:
    // Reads the document in the block into the target: 0, or 1 when it failed.
    virtual tresult parse(const void* block, int64 length, IAttributes* target) = 0;
    // The block given (when its pointer and a length above 0 are given) is
    // the base document; on success the pointer receives a new block from the
    // C allocator (the caller frees it) and the length its size. 0 done,
    // 1 nothing built, 2 an address missing, 6 no memory.
    virtual tresult compose(void** block, int64* length, IAttributes* target) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IXmlHandler() = default;
};

} // namespace WzMedia

// One element with child elements: named entries in name order, each a text
// (UTF-8), a node or a list of nodes (the items of TRACK_LIST, ATTR_LIST and
// their kin).
class AIXmlAttributes : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AIXmlAttributes, CmObject)

    struct Entry
    {
        enum Kind
        {
            kText,
            kNode,
            kList,
        };
        Kind kind = kText;
        std::string text;
        AIXmlAttributes* node = nullptr;
        std::vector<AIXmlAttributes*> items;
    };

    AIXmlAttributes() = default;
    // A deep copy.
    AIXmlAttributes(const AIXmlAttributes& other);
    AIXmlAttributes& operator=(const AIXmlAttributes&) = delete;
    ~AIXmlAttributes() override;

    bool isEmpty() const { return entries.empty(); }
    const std::map<std::string, Entry>& getEntries() const { return entries; }

    // Paths are names joined by "/". A missing name, or a name in the middle
    // that is not a node, gives null.
    const Entry* get(const std::string& path) const;
    // Missing or non-node names on the way become empty nodes; the last name
    // takes the value, replacing what it held.
    void setText(const std::string& path, const std::string& text);
    // Takes over the node (one reference) / the items (one reference each).
    void setNode(const std::string& path, AIXmlAttributes* node);
    void setList(const std::string& path, std::vector<AIXmlAttributes*> items);
    // Removes the last name; nodes on the way that become empty go too.
    void remove(const std::string& path);

    // Appends a node to the list under `name`, making the list on the first
    // item; a non-list entry there is replaced.
    void appendItem(const std::string& name, AIXmlAttributes* node);
    // Stores a node under `name`, replacing what was there.
    void putNode(const std::string& name, AIXmlAttributes* node);
    void putText(const std::string& name, const std::string& text);

private:
    static void clearEntry(Entry& entry);
    Entry& slot(const std::string& path);

    std::map<std::string, Entry> entries;
};

// Builds the tree while the parser reads.
class AIXmlReader2 : public XmlHandler
{
    CM_DECLARE_CLASS_IDENTITY(AIXmlReader2, XmlHandler)

    static constexpr size_t kMaxDepth = 40;

    AIXmlReader2() = default;
    ~AIXmlReader2() override;

    void onStartElement(Veltraxon::INewXmlParser* parser, const char8* name,
                        const char8** attributes) override;
    void onEndElement(Veltraxon::INewXmlParser* parser, const char8* name) override;
    void onCharacterData(Veltraxon::INewXmlParser* parser, const char8* text, int32 length) override;

    // The contents of "BWFXML" with one reference for the caller, or null.
    AIXmlAttributes* takeRoot();

private:
    // The element names open now, and the nodes of those that have children
    // with their depth among the names.
    std::vector<std::string> names;
    std::vector<AIXmlAttributes*> nodes;
    std::vector<size_t> depths;
    AIXmlAttributes* root = nullptr;
    std::string text;
    // 1 after a start tag, 2 after an end tag without text, 3 after text, 4
    // after a child was started, 5 after an element with children ended.
    int32 state = 0;
};

// Writes a tree line by line.
class AIXmlWriter : public FXmlWriter
{
    CM_DECLARE_CLASS_IDENTITY(AIXmlWriter, FXmlWriter)

    explicit AIXmlWriter(FStream* stream) : FXmlWriter(stream) {}
    CmObject* clone() const override { return nullptr; }

    // The declaration and "BWFXML" with the root's entries.
    bool writeDocument(const AIXmlAttributes& root);

    // Only '&', '<' and '>' are replaced; other bytes are copied.
    static std::string escape(const std::string& text);

private:
    bool writeEntries(const AIXmlAttributes& node, int32 depth);
    bool writeNode(const std::string& name, const AIXmlAttributes& node, int32 depth);
};

class AIXmlHandler : public CmObject, public WzMedia::IXmlHandler
{
    CM_DECLARE_CLASS_IDENTITY(AIXmlHandler, CmObject)

    // Holds a reference to the target, when given.
    explicit AIXmlHandler(WzMedia::IAttributes* target = nullptr);
    AIXmlHandler(const AIXmlHandler&) = delete;
    AIXmlHandler& operator=(const AIXmlHandler&) = delete;
    ~AIXmlHandler() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Reads the document of `length` bytes at the stream's position into the
    // target; false without a target or without a "BWFXML" root.
    bool read(FStream* stream, int64 length);
    // The new chunk contents (even length) from the target, based on the
    // document of `length` bytes at the stream's position when a stream is
    // given; null without a target. The caller owns the stream.
    FMemoryStream* build(FStream* existing, int64 length);

    tresult parse(const void* block, int64 length, WzMedia::IAttributes* target) override;
    tresult compose(void** block, int64* length, WzMedia::IAttributes* target) override;

    // The tree of a document (with a reference), or null.
    static AIXmlAttributes* parseTree(FStream* stream, int64 length);
    // Reads a tree into an attribute set.
    static bool readTree(const AIXmlAttributes& root, WzMedia::IAttributes* target);
    // Updates a tree from an attribute set.
    static void updateTree(AIXmlAttributes& root, WzMedia::IAttributes* target);

private:
    void setTarget(WzMedia::IAttributes* newTarget);

    WzMedia::IAttributes* target = nullptr;
};
