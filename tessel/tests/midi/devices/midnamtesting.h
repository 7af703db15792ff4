/*
 * Reads a patch list with expat and builds a device definition from the result. readDocument feeds
 * the whole file to the parser, whose three callbacks share one State through the user data
 * pointer: start tags open banks and patches, character data gathers in a buffer, and end tags
 * store it. makeDefinition then walks the plain Document and creates the reference-counted device,
 * node, banks and presets. It takes its messages from the built-in creators, so these must be
 * built before it is called.
 */
#pragma once
// A small test tool: a MIDNAM device file (an outside, published patch list)
// turned into a device definition. Each patch bank becomes a sub-bank of one
// top bank; each patch a preset of bank select MSB, bank select LSB and the
// program change, as the bank's MIDI commands and the patch give them.

#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/devices/midipresets.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace MidnamTesting
{

// The program number is kept just as the file gives it, and a patch without one stays at 0.
struct Patch
{
    std::string name;
    int32 program = 0;
};

// Bank select values stay 0 when the bank's commands do not mention them, and are sent all the
// same.
struct Bank
{
    std::string name;
    int32 msb = 0;
    int32 lsb = 0;
    std::vector<Patch> patches;
};

struct Document
{
    std::string manufacturer;
    std::string model;
    std::vector<Bank> banks;
};

namespace Detail
{

// What the callbacks need to remember between tags. The flags tell where the parser stands, so
// that a ControlChange outside a bank's MIDICommands is ignored.
struct State
{
    Document document;
    // Character data since the last start or end tag.
    std::string text;
    bool inBank = false;
    bool inBankCommands = false;
};

// Expat passes names and values in turn, ended by a null: for Name, Piano, ProgramChange, 5 a
// search for ProgramChange tests entries 0 and 2 and answers entry 3. Null means the element has
// no such attribute.
inline const char* attribute(const XML_Char** attributes, const char* key)
{
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], key) == 0)
            return attributes[i + 1];
    return nullptr;
}

inline void XMLCALL start(void* data, const XML_Char* element, const XML_Char** attributes)
{
    auto* state = static_cast<State*>(data);
    state->text.clear();
    if (std::strcmp(element, "PatchBank") == 0)
    {
        state->inBank = true;
        Bank bank;
        if (const char* name = attribute(attributes, "Name"))
            bank.name = name;
        // Added at the start tag, so the commands and patches that follow reach their bank through
        // back(). The list cannot be empty there, since inBank is set only together with this
        // entry.
        state->document.banks.push_back(bank);
    }
    else if (std::strcmp(element, "MIDICommands") == 0 && state->inBank)
        state->inBankCommands = true;
    else if (std::strcmp(element, "ControlChange") == 0 && state->inBankCommands)
    {
        const char* control = attribute(attributes, "Control");
        const char* value = attribute(attributes, "Value");
        if (control && value)
        {
            // Values may be decimal or hexadecimal ("0x10").
            const int32 number = static_cast<int32>(std::strtol(value, nullptr, 0));
            // Controller 0 is bank select MSB and controller 32 its LSB. Base 0 lets strtol accept
            // both notations, so "32" and "0x20" match alike. Other controllers are passed over.
            if (std::strtol(control, nullptr, 0) == 0)
                state->document.banks.back().msb = number;
            else if (std::strtol(control, nullptr, 0) == 32)
                state->document.banks.back().lsb = number;
        }
    }
    else if (std::strcmp(element, "Patch") == 0 && state->inBank)
    {
        Patch patch;
        if (const char* name = attribute(attributes, "Name"))
            patch.name = name;
        if (const char* program = attribute(attributes, "ProgramChange"))
            patch.program = static_cast<int32>(std::strtol(program, nullptr, 0));
        // Patches keep the order of the file, which later becomes the preset index.
        state->document.banks.back().patches.push_back(patch);
    }
}

// The first Manufacturer and Model with any text win; later ones leave them unchanged.
inline void XMLCALL end(void* data, const XML_Char* element)
{
    auto* state = static_cast<State*>(data);
    if (std::strcmp(element, "PatchBank") == 0)
        state->inBank = false;
    else if (std::strcmp(element, "MIDICommands") == 0)
        state->inBankCommands = false;
    else if (std::strcmp(element, "Manufacturer") == 0 && state->document.manufacturer.empty())
        state->document.manufacturer = state->text;
    else if (std::strcmp(element, "Model") == 0 && state->document.model.empty())
        state->document.model = state->text;
    state->text.clear();
}

// Expat may deliver one run of text in several pieces, for example around an escaped character,
// and without a closing zero. Hence the append with an explicit length.
inline void XMLCALL characters(void* data, const XML_Char* text, int length)
{
    static_cast<State*>(data)->text.append(text, static_cast<size_t>(length));
}

} // namespace Detail

// False when the file does not open or is no well-formed XML.
inline bool readDocument(const std::string& path, Document& document)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Detail::State state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, &Detail::start, &Detail::end);
    XML_SetCharacterDataHandler(parser, &Detail::characters);
    // The final 1 tells expat that no more data follows, so a document that breaks off early
    // counts as an error.
    const bool parsed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // Copied on failure too, holding whatever was read up to the error, so callers must look at
    // the result first.
    document = state.document;
    return parsed;
}

// Returns a string of its own, because the converted text ends with the local object.
inline std::u16string wide(const std::string& text)
{
    Veltraxon::String converted(text.c_str());
    converted.toWideString();
    return std::u16string(converted.text16());
}

// A message of a built-in creator with its data value set.
inline Midi::Message::IdentifiedInstance* builtInMessage(const char* key, int32 value)
{
    // The caller owns the message and must release it. An unknown key or a failed creation answers
    // null.
    Midi::Message::NamedCreator* creator = Midi::Message::findBuiltInCreator(key);
    if (!creator)
        return nullptr;
    Midi::Message::IdentifiedInstance* message = creator->createInstance(true);
    if (message)
        creator->getDataValue(0)->setValue(*message, value);
    return message;
}

// The definition of a document; the built-in creators must exist.
inline Midi::Device::Device* makeDefinition(const Document& document)
{
    using namespace Midi::Device;
    const std::u16string title = wide(document.manufacturer + " " + document.model);
    auto* device = new Device;
    auto* root = new Node;
    root->setTitle(title.c_str());
    root->setPortRoot();
    root->setDevice(device);
    device->addChild(root);
    device->setTitle(title.c_str());
    // The top bank bears the model name alone, while device and node bear manufacturer and model
    // joined by a space.
    auto* top = new RomBank(wide(document.model).c_str());
    for (const Bank& bank : document.banks)
    {
        auto* sub = static_cast<RomBank*>(top->createSubBank(wide(bank.name).c_str(), -1));
        for (const Patch& patch : bank.patches)
        {
            auto* preset = new Preset(wide(patch.name).c_str());
            // Each preset repeats its bank's select values, so any patch can be chosen without
            // knowing which bank was active before.
            const std::pair<const char*, int32> parts[] = {
                {"CC: BankSelect MSB", bank.msb}, {"CC: BankSelect LSB", bank.lsb}, {"Program Change", patch.program}};
            // Messages go to the end one after the other, so the order of `parts` is the order of
            // sending. A part whose creator is not found is left out of the preset.
            for (const auto& [key, value] : parts)
                if (Midi::Message::IdentifiedInstance* message = builtInMessage(key, value))
                {
                    // The preset holds a reference of its own, so the local one is released right
                    // after; the same goes for the preset and its bank below.
                    preset->insertMessage(-1, message);
                    message->release();
                }
            sub->appendPreset(preset);
            preset->release();
        }
    }
    // The bank ends up with two holders, the device and the root node. The reference from `new`
    // serves one and addRef the other; without it the bank would be released once too often.
    device->addPresetBank(top);
    root->getBanks().push_back(top);
    top->addRef();
    return device;
}

} // namespace MidnamTesting
