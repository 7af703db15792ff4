#pragma once
// Remote representations: how the parameters of one plug-in lie on a control
// surface. A representation is a tree: the root holds pages, a page cells, a
// cell a stack of layers (knob, switch, LED, fader, text display, or a link to
// another page). A layer is bound to one plug-in parameter and carries a title
// and a value display, each with alternative names for displays of different
// widths, and an optional response curve made of power segments.
//
// A representation is built from the plug-in's own unit tree or read from its
// XML file (representationfile.cpp); remote devices read it through the node,
// layer and display interfaces below. Everything runs on the GUI thread.

#include "base/archive/fattributes.h"
#include "base/trees/fnode.h"

#include <string>
#include <vector>

class QebCtrlEffect;
class RepresentationCurve;
class RepresentationDisplay;
class RepresentationPage;
class UView;

namespace Veltraxon
{
class IBStream;

namespace QebPlugDevice
{
class IDisplay;

// One node of a representation; slot order is fixed.
class INode : public FUnknown
{
public:
    virtual int32 childCount() = 0;
    // Null for a bad index.
    virtual INode* childAt(int32 index) = 0;
    virtual const char16* nodeName() = 0;

    static const FUID iid;

protected:
    ~INode() = default;
};

class ILayer : public FUnknown
{
public:
    virtual int32 layerType() = 0;
    // The host's value tag: parameter id + 4201 (4200 for none).
    virtual int32 parameterTag() = 0;
    virtual IDisplay* titleDisplay() = 0;
    virtual IDisplay* valueDisplay() = 0;
    // The layer's attribute list, or null when it is empty.
    virtual FUnknown* attributes() = 0;
    // Samples the curve at `count` even steps from 0 to 1 into `values`;
    // writes nothing without a curve. Always 1.
    virtual int32 curveTable(float* values, int32 count) = 0;
    virtual INode* linkedPage() = 0;

    static const FUID iid;

protected:
    ~ILayer() = default;
};

class IDisplay : public FUnknown
{
public:
    virtual int32 parameterTag() = 0;
    // `text` holds kNameLength units: the name is cut to kNameLength - 1
    // and terminated. 1 for a bad index, else 0.
    virtual int32 nameAt(int32 index, char16* text) = 0;
    // The longest name of 1 to `width` characters (the first on ties), copied
    // as by nameAt; 1 when none fits, else 0.
    virtual int32 nameForWidth(char16* text, int32 width) = 0;

    static constexpr int32 kNameLength = 64;
    static const FUID iid;

protected:
    ~IDisplay() = default;
};
} // namespace QebPlugDevice
} // namespace Veltraxon

// Writes the element of an object of the representation and reads its
// attributes back.
class IXmlImportExport : public Veltraxon::FUnknown
{
public:
    // One line per element, `indent` tabs deep; false when a write failed.
    virtual bool writeXml(Veltraxon::IBStream* stream, int32 indent) = 0;
    // `attributes`: name and value alternating, ended by a null entry.
    virtual void readXmlAttributes(const char8** attributes) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IXmlImportExport() = default;
};

class RepresentationNode : public FNode, public Veltraxon::QebPlugDevice::INode, public IXmlImportExport
{
    CM_DECLARE_CLASS(RepresentationNode, FNode)

    explicit RepresentationNode(const char16* name = nullptr);
    // The name only: children stay with the original.
    RepresentationNode(const RepresentationNode& other);
    ~RepresentationNode() override = default;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Own virtual operations, in slot order -----
    // The preview view with one reference; null here.
    virtual UView* createView() { return nullptr; }
    // The value object of a parameter id, asked of the parent up to the root.
    virtual CmObject* parameterValue(int32 id);
    int32 childCount() override { return countChildren(); }
    // The child when it is a representation node, else null.
    RepresentationNode* childAt(int32 index) override;
    const char16* nodeName() override { return name.text16(); }
    bool writeXml(Veltraxon::IBStream* /*stream*/, int32 /*indent*/) override { return true; }
    // "name".
    void readXmlAttributes(const char8** attributes) override;

    const Veltraxon::String& getName() const { return name; }
    void setName(const char16* text) { name = Veltraxon::String(text ? text : u""); }
    // Takes over the caller's reference.
    void addNode(RepresentationNode* node) { addChild(node); }
    // The parent when it is a representation node.
    RepresentationNode* parentNode() const;

    // The value of `key` in an attribute list of the parser's form; null when absent.
    static const char8* findAttribute(const char8** attributes, const char8* key);

protected:
    // Writes the children one level deeper.
    bool writeChildren(Veltraxon::IBStream* stream, int32 indent);

private:
    Veltraxon::String name;
};

class RepresentationPage : public RepresentationNode
{
    CM_DECLARE_CLASS(RepresentationPage, RepresentationNode)

    explicit RepresentationPage(const char16* name = nullptr) : RepresentationNode(name) {}
    RepresentationPage(const RepresentationPage& other) = default;

    UView* createView() override;
    bool writeXml(Veltraxon::IBStream* stream, int32 indent) override;
};

class RepresentationCell : public RepresentationNode
{
    CM_DECLARE_CLASS(RepresentationCell, RepresentationNode)

    explicit RepresentationCell(const char16* name = nullptr) : RepresentationNode(name) {}
    RepresentationCell(const RepresentationCell& other) = default;

    UView* createView() override;
    bool writeXml(Veltraxon::IBStream* stream, int32 indent) override;
    void readXmlAttributes(const char8** attributes) override;
};

// One power segment: start.y + (end.y - start.y) * t ^ order over start.x..end.x.
class RepresentationSegment : public CmObject, public IXmlImportExport
{
    CM_DECLARE_CLASS_NO_RECORD(RepresentationSegment, CmObject)

    RepresentationSegment() = default;
    RepresentationSegment(const RepresentationSegment& other) = default;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool writeXml(Veltraxon::IBStream* stream, int32 indent) override;
    // "order" (1.0), "startPoint" (0;0), "endPoint" (1;1), as floats.
    void readXmlAttributes(const char8** attributes) override;

    bool contains(double x) const { return startX <= x && x <= endX; }
    double valueAt(double x) const;

    int32 index = 0;
    double order = 1.0;
    double startX = 0.0;
    double startY = 0.0;
    double endX = 1.0;
    double endY = 1.0;
};

class RepresentationCurve : public CmObject, public IXmlImportExport
{
    CM_DECLARE_CLASS_NO_RECORD(RepresentationCurve, CmObject)

    RepresentationCurve() = default;
    RepresentationCurve(const RepresentationCurve& other);
    RepresentationCurve& operator=(const RepresentationCurve&) = delete;
    ~RepresentationCurve() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool writeXml(Veltraxon::IBStream* stream, int32 indent) override;
    // "name" (a template's own name) or "template" (the template it uses).
    void readXmlAttributes(const char8** attributes) override;

    // Appends a segment numbered with the current count, read from `attributes`.
    RepresentationSegment* addSegment(const char8** attributes);
    // Replaces the segments by copies of the other curve's.
    void copySegmentsFrom(const RepresentationCurve& other);
    int32 segmentCount() const { return static_cast<int32>(segments.size()); }
    const RepresentationSegment* segmentAt(int32 index) const;
    // The first segment that contains x gives the value; 0 when none does.
    double valueAt(double x) const;

    const Veltraxon::String& getText() const { return text; }
    bool hasName() const { return named; }
    bool isTemplateReference() const { return templateReference; }

private:
    void clearSegments();

    std::vector<RepresentationSegment*> segments; // one reference each
    Veltraxon::String text;
    bool named = false;
    bool templateReference = false;
};

class RepresentationDisplay : public CmObject,
                              public Veltraxon::QebPlugDevice::IDisplay,
                              public IXmlImportExport
{
    CM_DECLARE_CLASS(RepresentationDisplay, CmObject)

    explicit RepresentationDisplay(bool title = true, int32 parameterId = -1);
    RepresentationDisplay(const RepresentationDisplay& other) = default;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- In slot order -----
    int32 parameterTag() override { return parameterId + 4201; }
    int32 nameAt(int32 index, char16* text) override;
    int32 nameForWidth(char16* text, int32 width) override;
    bool writeXml(Veltraxon::IBStream* stream, int32 indent) override;
    // "parameterID" (-1 when absent).
    void readXmlAttributes(const char8** attributes) override;

    void addName(const char16* text);
    int32 nameCount() const { return static_cast<int32>(names.size()); }
    const Veltraxon::String& nameString(int32 index) const { return names[static_cast<size_t>(index)]; }
    int32 getParameterId() const { return parameterId; }
    bool isTitle() const { return title; }

private:
    int32 parameterId;
    std::vector<Veltraxon::String> names;
    bool title;
};

class RepresentationLayer : public RepresentationNode, public Veltraxon::QebPlugDevice::ILayer
{
    CM_DECLARE_CLASS(RepresentationLayer, RepresentationNode)

    enum Type : int32
    {
        kKnob = 0,
        kPressedKnob,
        kSwitchKnob,
        kSwitch,
        kLed,
        kLink,
        kDisplay,
        kFader,
        kTypeCount
    };

    explicit RepresentationLayer(const char16* name = nullptr, int32 type = kKnob, int32 parameterId = -1);
    // Copies the displays and the curve; the copy is linked to no page.
    RepresentationLayer(const RepresentationLayer& other);
    ~RepresentationLayer() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Node operations -----
    UView* createView() override;
    bool writeXml(Veltraxon::IBStream* stream, int32 indent) override;
    // "name", "parameterID", "type", "linkedTo", "turnsPerFullRange",
    // "style", "ledStyle", "switchStyle".
    void readXmlAttributes(const char8** attributes) override;

    // ----- In slot order -----
    int32 layerType() override { return type; }
    int32 parameterTag() override { return parameterId + 4201; }
    Veltraxon::QebPlugDevice::IDisplay* titleDisplay() override;
    Veltraxon::QebPlugDevice::IDisplay* valueDisplay() override;
    Veltraxon::FUnknown* attributes() override;
    int32 curveTable(float* values, int32 count) override;
    Veltraxon::QebPlugDevice::INode* linkedPage() override;

    // A new display with these names, replacing the previous one of its kind.
    RepresentationDisplay* setDisplay(bool title, const std::vector<Veltraxon::String>& names,
                                      int32 parameterId);
    // A new empty display the same way.
    RepresentationDisplay* displayFor(bool title);
    // Replaces the curve by a new empty one.
    RepresentationCurve* newCurve();
    void removeAttribute(const char8* key) { attributeList.removeAttribute(key); }
    FAttributes& getAttributes() { return attributeList; }

    RepresentationDisplay* getTitleDisplay() const { return titleDisp; }
    RepresentationDisplay* getValueDisplay() const { return valueDisp; }
    RepresentationCurve* getCurve() const { return curve; }
    RepresentationPage* getLinkedPage() const { return linked; }
    void setLinkedPage(RepresentationPage* page) { linked = page; }
    int32 getParameterId() const { return parameterId; }
    int32 getType() const { return type; }

    // "knob", "pressedKnob", ...; null outside the list.
    static const char8* typeName(int32 type);
    // The type of a name; 0 for a name outside the list.
    static int32 typeOf(const char8* name);

private:
    int32 parameterId;
    int32 type;
    FAttributes attributeList;
    RepresentationDisplay* titleDisp = nullptr; // owned
    RepresentationDisplay* valueDisp = nullptr; // owned
    RepresentationPage* linked = nullptr;       // a page of the same root
    RepresentationCurve* curve = nullptr;       // owned
};

class RepresentationRoot : public RepresentationNode
{
    CM_DECLARE_CLASS_IDENTITY(RepresentationRoot, RepresentationNode)
    // Holds a device; copies would share it.
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kTextSize = 256;
    // The block a representation is made from.
    struct Texts
    {
        char8 vendor[kTextSize];
        char8 name[kTextSize];
        char8 version[kTextSize];
        char8 host[kTextSize];
    };

    // Takes a reference on the device (null allowed).
    RepresentationRoot(const Texts& texts, QebCtrlEffect* device, int32 cellsPerPage);
    RepresentationRoot(const RepresentationRoot&) = delete;
    // Releases the device.
    ~RepresentationRoot() override;

    UView* createView() override;
    // The device's value object for the tag id + 4201; null without device.
    CmObject* parameterValue(int32 id) override;
    // The whole document.
    bool writeXml(Veltraxon::IBStream* stream, int32 indent) override;
    // "vendor", "version", "host" and "name".
    void readXmlAttributes(const char8** attributes) override;

    // Pages from the device's unit tree; nothing without device.
    void buildFromParameters();
    // The first page whose name equals the text exactly.
    RepresentationPage* findPage(const char16* name) const;
    // Links every link layer carrying "linkedTo" to the page it names and
    // removes the attribute.
    void resolveLinks();
    // The preview window (holding the root's view) with one reference; null
    // when there is nothing to show.
    CmObject* showPreview();
    void releaseDevice();

    // ----- The XML file (representationfile.cpp) -----
    // Takes the device (or keeps the current one when null) and reads the
    // first representation file found; 0 success, 1 failure.
    int32 loadFromFiles(QebCtrlEffect* newDevice = nullptr);
    // Writes the document to the export file; 0 success, 1 failure.
    int32 saveToFile();
    // Parses one document; 0, or 1 without device or stream.
    int32 readFrom(Veltraxon::IBStream* stream);
    // The folders searched for representation files, in order, each with
    // the class's vendor and name folders appended.
    std::vector<std::string> searchFolders() const;
    // The file read from a folder of searchFolders, and the file written.
    std::string fileIn(const std::string& folder) const;
    std::string exportFile() const;

    // Whether a representation element with these texts matches this root:
    // each text the root has is absent or equal in the element.
    bool matches(const char8** attributes) const;

    const char8* getVendor() const { return texts.vendor; }
    const char8* getRepresentationName() const { return texts.name; }
    const char8* getVersion() const { return texts.version; }
    const char8* getHost() const { return texts.host; }
    QebCtrlEffect* getDevice() const { return device; }
    int32 getCellsPerPage() const { return cellsPerPage; }

    // Copies `text` into a field of kTextSize bytes, cut at a character boundary.
    static void copyText(char8* field, const char8* text);
    static Texts makeTexts(const char8* vendor, const char8* name, const char8* version, const char8* host);

    // The file menu's "Create Rerur XML File from Factory": builds the
    // representation from the device's parameters, writes it and opens its
    // preview; 0 success, 1 failure (nothing written).
    static int32 exportFromFactory(QebCtrlEffect* device, const Texts& texts, int32 cellsPerPage);

private:
    void buildUnit(FNode* unit);

    Texts texts;
    QebCtrlEffect* device;
    int32 cellsPerPage;
};

// What a plug-in device makes a representation from (createRepresentation):
// the four texts of the root.
class RepresentationInfo : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(RepresentationInfo, CmObject)

    explicit RepresentationInfo(const RepresentationRoot::Texts& texts) : texts(texts) {}
    RepresentationInfo(const RepresentationInfo& other) = default;

    RepresentationRoot::Texts texts;
};
