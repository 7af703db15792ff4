#pragma once
// The remote description: the XML form of a generic remote's control table
// and banks. FRemoteXmlParser reads it with a flat state machine (no nested
// parse calls), building the table and the banks through the remote's
// factories; the caller takes both over after a successful parse and releases
// them after a failed one, so a bad file never touches the remote.
// FRemoteXmlWriter writes the one-element-per-line form without indentation,
// every line ended by a carriage return.

#include "storage/xml/fxmlparser.h"
#include "storage/xml/fxmlwriter.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CmArray;
class FStream;
class PUniDescription;
class PUniRemote;
class PUniRemoteBank;
class PUniRemoteControlMap;

class FRemoteXmlParser : public FXmlParser
{
public:
    enum State : int32
    {
        kDocument = 0,
        kValue = 1,
        kCommand = 2,
        kEntry = 3,
        kBank = 4,
        kControl = 5,
        kControlTable = 6,
        kDescription = 7,
    };

    FRemoteXmlParser(PUniRemote& remote, FStream* stream);
    FRemoteXmlParser(const FRemoteXmlParser&) = delete;
    FRemoteXmlParser& operator=(const FRemoteXmlParser&) = delete;
    // Releases whatever was not taken over.
    ~FRemoteXmlParser() override;

    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument) override;
    bool endTag(const char8* name, void* userArgument) override;
    void characterData(const char8* text, int32 length, void* userArgument) override;

    int32 getState() const { return state; }
    // Hand the results over: the caller owns them afterwards.
    PUniRemoteControlMap* takeControlMap();
    std::vector<PUniRemoteBank*> takeBanks();

    // A leaf's text as stored: leading blanks and tabs dropped, references
    // decoded, cut at the first line end; trailing blanks stay.
    static std::string leafText(const std::string& raw);

private:
    bool open(const std::string& name, CmArray& attributes);
    bool close(const std::string& name);
    void storeLeaf(const std::string& element, const std::string& raw);
    void buildControl();
    PUniDescription* buildValue();
    PUniDescription* buildCommand();
    int32 layerIndex(const std::string& layer);
    const std::string* text(const char8* key) const;
    const int32* number(const char8* key) const;
    void fail() { setError(kErrorUnknownTag); }

    PUniRemote& remote;
    int32 state = kDocument;
    std::string entryControl;
    // The leaves of the open "ctrl", "value" or "command".
    std::map<std::string, std::string> texts;
    std::map<std::string, int32> numbers;
    std::vector<PUniRemoteBank*> banks;
    PUniRemoteBank* bank = nullptr;
    // The entries read for the open "entry", appended when it closes.
    std::vector<PUniDescription*> entries;
    PUniRemoteControlMap* controlMap = nullptr;
    // Character data of the innermost element, gathered over its pieces.
    std::string pending;
    std::string pendingElement;
};

class FRemoteXmlWriter : public FXmlWriter
{
    CM_DECLARE_CLASS_IDENTITY(FRemoteXmlWriter, FXmlWriter)

    using Attributes = std::vector<std::pair<std::string, std::string>>;

    explicit FRemoteXmlWriter(FStream* stream = nullptr, int32 flags = kEscapeAttributes);
    CmObject* clone() const override { return new FRemoteXmlWriter(getStream(), getFlags()); }

    // The text's bytes and, with `lineEnd`, a "\r"; an empty text writes
    // nothing at all and succeeds.
    bool writeText(const char8* text, bool lineEnd);
    // UTF-8 text escaped as character data, no line end.
    bool writeString(const std::string& utf8);
    bool writeInt(int32 value);
    bool openElement(const char8* name);
    // The start tag with its attributes (values between double quotes) and a
    // line end.
    bool openElementWithAttributes(const char8* name, const Attributes& attributes);
    // False, writing nothing, unless `name` is the innermost open element.
    bool closeElement(const char8* name, bool lineEnd);
    bool writeIntElement(const char8* name, int32 value);
    bool writeStringElement(const char8* name, const std::string& utf8);

    int32 openCount() const { return static_cast<int32>(openNames.size()); }

private:
    bool put(const std::string& bytes);

    std::vector<std::string> openNames;
};
