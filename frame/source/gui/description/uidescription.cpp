/*
 * Keeps a parsed GUI description as a tree of nodes and answers questions about it by name. The
 * node classes at the top move their members between XML attributes, binary records and memory.
 * The skin node owns one section for each subject, makes a section on first demand and remembers
 * it in a cache pointer. The description object above it searches those sections, takes over the
 * content of other descriptions, and holds back scheme and translation effects until
 * applyPendingEffects runs them in a fixed order. Lookups also depend on the shared FTagNode
 * options, and translations on one reader set for the whole program.
 */
#include "gui/description/uidescription.h"

#include "base/containers/cmarray.h"
#include "base/files/ffilesystem.h"
#include "base/files/fpath.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"
#include "gui/commands/ukeycode.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawrecord.h"
#include "gui/schemes/uscheme.h"
#include "gui/script/uiscript.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Each word is one bit, so "grouping" together with "vertical" is 0x21. The null entry ends the
// table and must stay last.
const UWordEntry kCustomSettingsWords[] = {{"grouping", 0x1, 0}, {"reorder", 0x2, 0}, {"sizewindow", 0x4, 0},
                                           {"extended", 0x8, 0}, {"nomenu", 0x10, 0}, {"vertical", 0x20, 0},
                                           {nullptr, 0, 0}};
// Bit 0x4 has no word in this table. The binary record stores the number itself and does not
// depend on the words.
const UWordEntry kCustomItemWords[] = {{"fixed", 0x1, 0},    {"hidden", 0x2, 0},    {"variant", 0x8, 0},
                                       {"sizable", 0x10, 0}, {"floating", 0x20, 0}, {nullptr, 0, 0}};

// Files are kept with forward slashes in memory, so the code that splits paths looks for one
// separator.
std::string withSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string withBackslashes(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The path is made with new, and whoever receives it has to free it.
FPath* pathOf(const std::string& file)
{
    Veltraxon::String wide(file.c_str());
    wide.toWideString();
    return new FPath(wide.text16(), FPath::kFile);
}

} // namespace

// Header elements.

void FInfoNode::setAttributes(const CmArray& attributes)
{
    // The base takes its own attributes first; this class adds the value alone.
    FTagNode::setAttributes(attributes);
    value = getAttributeString(attributes, "value");
}

void FInfoNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttribute(attributes, "value", value.c_str());
}

bool FInfoNode::load(Veltraxon::FStreamer& stream)
{
    // The base record comes first and the value after it, the same order as in save. Changing one
    // without the other makes existing records unreadable.
    return FTagNode::load(stream) && readText(stream, value);
}

bool FInfoNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && writeText(stream, value);
}

// The base is not called: the file takes the place of the name, so getName gives the path with
// forward slashes.
void FIncludeNode::setAttributes(const CmArray& attributes)
{
    name = withSlashes(getAttributeString(attributes, "file"));
    condition = getAttributeString(attributes, "condition");
}

void FIncludeNode::writeAttributes(CmArray& attributes) const
{
    // Written with backslashes however it was spelled before: "parts/a.xml" goes out as
    // "parts\a.xml".
    setAttribute(attributes, "file", withBackslashes(name).c_str());
    setAttribute(attributes, "condition", condition.c_str());
}

// Scripts.

FScriptNode::~FScriptNode()
{
    // Setting null gives up the reference to the compiled script.
    setCompiled(nullptr);
}

void FScriptNode::setCompiled(UIScript* script)
{
    // Retained before the old one is released, so setting the script that is already held does not
    // destroy it.
    if (script) script->retain();
    if (compiled) compiled->release();
    compiled = script;
}

void FScriptNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    // The node's name goes into the context a script is compiled with, so new attributes call for
    // a new compilation.
    setCompiled(nullptr);
}

void FScriptNode::setText(const char* newText)
{
    text = newText ? newText : "";
    // The compiled script belongs to the old text. Dropping it makes the next getScript compile
    // again.
    setCompiled(nullptr);
}

void FScriptNode::appendText(const char* piece, int32 length)
{
    // Text may arrive in pieces. A null piece or a length below 1 adds nothing.
    if (piece && length > 0) text.append(piece, static_cast<size_t>(length));
    setCompiled(nullptr);
}

bool FScriptNode::load(Veltraxon::FStreamer& stream)
{
    std::string read;
    // The text is read into a local first, so a short record leaves the node's own text and
    // compiled script as they were.
    if (!FTagNode::load(stream) || !readText(stream, read)) return false;
    text = read;
    setCompiled(nullptr);
    return true;
}

bool FScriptNode::save(Veltraxon::FStreamer& stream) const
{
    // The text alone is stored; a restored script is compiled again when it is first asked for.
    return FTagNode::save(stream) && writeText(stream, text);
}

// Custom settings.

void FCustomSettingsNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    title = getAttributeString(attributes, "title");
    style = parseWords(getAttributeText(attributes, "style"), kCustomSettingsWords);
    category = getAttributeString(attributes, "category");
}

void FCustomSettingsNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttribute(attributes, "title", title.c_str());
    std::string words;
    writeWords(words, style, kCustomSettingsWords);
    setAttribute(attributes, "style", words.c_str());
    setAttribute(attributes, "category", category.c_str());
}

bool FCustomSettingsNode::load(Veltraxon::FStreamer& stream)
{
    int32 readStyle = 0;
    std::string readTitle, readCategory;
    // The record holds style, title and category in this order, which differs from the order of
    // the attributes. Locals take the values until all are read, so a failure changes none of
    // them.
    if (!FTagNode::load(stream) || !stream.readInt32(readStyle) || !readText(stream, readTitle) ||
        !readText(stream, readCategory))
        return false;
    style = readStyle;
    title = readTitle;
    category = readCategory;
    return true;
}

bool FCustomSettingsNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && stream.writeInt32(style) && writeText(stream, title) &&
           writeText(stream, category);
}

void FCustomItemNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    translateTitle(attributes, "title", title);
    style = parseWords(getAttributeText(attributes, "style"), kCustomItemWords);
    group = getAttributeString(attributes, "group");
    condition = getAttributeString(attributes, "condition");
    command = getAttributeString(attributes, "command");
    alternative = getAttributeString(attributes, "alternative");
    // Cleared first, so that setting attributes again without a shortcut does not keep the old
    // one.
    shortcut.clear();
    Veltraxon::String keyText;
    if (getAttributeText16(attributes, "shortcut", keyText) && !keyText.isEmpty())
    {
        Veltraxon::String written;
        // Reading the text into a key code and writing it out again gives one spelling for a key,
        // whichever way the skin spelled it.
        UKeyCode::fromString(keyText.text16()).toString(written, false);
        written.toMultiByte(65001);
        shortcut = written.text8();
    }
}

void FCustomItemNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttribute16(attributes, "title", title);
    std::string words;
    writeWords(words, style, kCustomItemWords);
    setAttribute(attributes, "style", words.c_str());
    setAttribute(attributes, "group", group.c_str());
    setAttribute(attributes, "condition", condition.c_str());
    setAttribute(attributes, "command", command.c_str());
    setAttribute(attributes, "alternative", alternative.c_str());
    setAttribute(attributes, "shortcut", shortcut.c_str());
}

// The record keeps no command, alternative or shortcut: a restored item has them empty.
bool FCustomItemNode::load(Veltraxon::FStreamer& stream)
{
    int32 readStyle = 0;
    Veltraxon::String readTitle;
    std::string readGroup, readCondition;
    // The title keeps the width its record gave, so that it is written back as read.
    if (!FTagNode::load(stream) || !stream.readInt32(readStyle) ||
        !FString::readFromStreamer(readTitle, stream, true) || !readText(stream, readGroup) ||
        !readText(stream, readCondition))
        return false;
    style = readStyle;
    title = readTitle;
    group = readGroup;
    condition = readCondition;
    command.clear();
    alternative.clear();
    shortcut.clear();
    return true;
}

bool FCustomItemNode::save(Veltraxon::FStreamer& stream) const
{
    // The title goes through FString rather than writeText because it is a string object that may
    // be wide.
    return FTagNode::save(stream) && stream.writeInt32(style) && FString::writeString(stream, title) &&
           writeText(stream, group) && writeText(stream, condition);
}

// The skin node.

FSkinNode::~FSkinNode()
{
    // A section that found no room in the child array is owned through its cache.
    for (FTagNode* cached : {header, resources, scheme, templates, scripts, definitions})
        if (cached && cached->getParent() == this)
        {
            // The real children are looked through because they are freed with the child array.
            // Deleting such a section here as well would free it twice.
            bool child = false;
            for (int32 i = 0, n = countChildren(); i < n && !child; ++i)
                child = getChild(i) == cached;
            if (!child) delete cached;
        }
}

// Gives the first child of the kind, or null, and does not make one. Use it where a question must
// not change the tree.
FTagNode* FSkinNode::peekSection(int32 kind) const
{
    for (int32 i = 0, n = countChildren(); i < n; ++i)
        if (getChild(i)->getKind() == kind) return getChild(i);
    return nullptr;
}

// Tries the cache pointer, then the tree, and makes the node last. A section read from a file is
// thus found by its first caller and remembered from then on.
FTagNode* FSkinNode::section(int32 kind, FTagNode*& cache, FTagNode* (*make)())
{
    if (cache) return cache;
    if ((cache = peekSection(kind))) return cache;
    FTagNode* made = make();
    // With no room for the section it cannot join the tree: it is kept
    // cached and deleted with the skin node.
    if (!addChild(made)) made->setParent(this);
    cache = made;
    return cache;
}

// This and the getters below never give null, but they may add an empty section to the tree.
FHeaderNode* FSkinNode::getHeader()
{
    // The lambda captures nothing, so it converts to the plain function pointer that section
    // takes.
    return static_cast<FHeaderNode*>(
        section(3, header, [] { return static_cast<FTagNode*>(new FHeaderNode); }));
}

FResourcesNode* FSkinNode::getResources()
{
    return static_cast<FResourcesNode*>(
        section(6, resources, [] { return static_cast<FTagNode*>(new FResourcesNode); }));
}

FSchemeNode* FSkinNode::getScheme()
{
    return static_cast<FSchemeNode*>(
        section(21, scheme, [] { return static_cast<FTagNode*>(new FSchemeNode); }));
}

FTemplatesNode* FSkinNode::getTemplates()
{
    return static_cast<FTemplatesNode*>(
        section(33, templates, [] { return static_cast<FTagNode*>(new FTemplatesNode); }));
}

FScriptsNode* FSkinNode::getScripts()
{
    return static_cast<FScriptsNode*>(
        section(27, scripts, [] { return static_cast<FTagNode*>(new FScriptsNode); }));
}

FDefinitionsNode* FSkinNode::getDefinitions()
{
    return static_cast<FDefinitionsNode*>(
        section(29, definitions, [] { return static_cast<FTagNode*>(new FDefinitionsNode); }));
}

void FSkinNode::replaceSection(FTagNode* node, FTagNode*& cache)
{
    // Null is ignored, so the setters cannot be used to take a section away.
    if (!node) return;
    if (cache)
    {
        // Taken out of the tree before it is deleted, or the child array would keep a pointer to
        // freed memory.
        removeChild(cache);
        delete cache;
        cache = nullptr;
    }
    if (!addChild(node))
    {
        // The node belongs to this method from the call on, so it is freed when the tree has no
        // room and the caller must not touch it.
        delete node;
        return;
    }
    cache = node;
}

void FSkinNode::setHeader(FHeaderNode* node)
{
    replaceSection(node, header);
}

void FSkinNode::setScheme(FSchemeNode* node)
{
    replaceSection(node, scheme);
}

// The description object.

UIDescription::UIDescription() : root(new FSkinNode(this)) {}

UIDescription::~UIDescription()
{
    delete root;
    // The list holds one reference to each cursor.
    for (CmObject* cursor : standardCursors)
        cursor->release();
    if (source) source->release();
    delete path;
}

void UIDescription::setSource(FFileSystem* fileSystem, const FPath* descriptionPath)
{
    // Retained before the old source is released, so passing the same file system again does not
    // destroy it.
    if (fileSystem) fileSystem->retain();
    if (source) source->release();
    source = fileSystem;
    delete path;
    // After this call path is not null: a null argument leaves an empty path. Before the first
    // call it may still be null, which getScript allows for.
    path = descriptionPath ? new FPath(*descriptionPath) : new FPath;
}

// Judges the text alone, without looking at the disk: true when no step of the path climbs above
// the folder it starts in.
bool UIDescription::isContainedPath(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    if (copy.isWide() && !copy.toMultiByte(65001)) return false;
    std::string file = withSlashes(copy.text8());
    // An empty text, a leading slash and a drive such as "C:" would not be relative to the skin's
    // folder.
    if (file.empty() || file[0] == '/' || (file.size() > 1 && file[1] == ':')) return false;
    int32 depth = 0;
    size_t start = 0;
    while (start <= file.size())
    {
        size_t slash = file.find('/', start);
        if (slash == std::string::npos) slash = file.size();
        const std::string step = file.substr(start, slash - start);
        if (step == "..")
        {
            // The depth is tested at each step, not just at the end. "a/../b" goes 1, 0, 1 and
            // passes; "a/../../b" goes 1, 0, -1 and is refused, although its last step goes down
            // again.
            if (--depth < 0) return false;
        }
        else if (!step.empty() && step != ".")
            ++depth;
        // After the last step slash equals the size, so start moves past it and the loop ends.
        start = slash + 1;
    }
    return true;
}

bool UIDescription::getInfo(const char* name, Veltraxon::String& out) const
{
    FTagNode* header = root->peekSection(FHeaderNode::kKind);
    if (!header || !name) return false;
    // An info element wins over a bitmap of the same name, whose path is the second choice. If
    // neither exists, out is not touched.
    if (auto* info = static_cast<FInfoNode*>(header->findChild(name, FInfoNode::kKind, false)))
    {
        out.assign(info->getValue().c_str());
        return true;
    }
    for (int32 i = 0, n = header->countChildren(); i < n; ++i)
    {
        FTagNode* child = header->getChild(i);
        if (child->getKind() == FBitmapNode::kKind && child->getName() == name)
        {
            out = static_cast<FBitmapNode*>(child)->getPath();
            return true;
        }
    }
    return false;
}

FTagNode* UIDescription::findInfo(const char* name) const
{
    FTagNode* header = root->peekSection(FHeaderNode::kKind);
    return header ? header->findChild(name, FInfoNode::kKind, false) : nullptr;
}

bool UIDescription::setInfo(const char* name, const char* value, bool create)
{
    // An existing element is changed whether or not create is set; the flag matters for a missing
    // one.
    if (auto* info = static_cast<FInfoNode*>(findInfo(name)))
    {
        info->setValue(value ? value : "");
        return true;
    }
    if (!create || !name) return false;
    auto* info = new FInfoNode(name, value);
    if (root->getHeader()->addChild(info)) return true;
    // A full header did not take the node, so it is still owned here.
    delete info;
    return false;
}

// Gives the length of the whole list, including entries it held before the call, not the number
// added here.
int32 UIDescription::collectIncludes(CmArray& list) const
{
    FTagNode* header = root->peekSection(FHeaderNode::kKind);
    if (!header) return list.count();
    for (int32 i = 0, n = header->countChildren(); i < n; ++i)
    {
        FTagNode* child = header->getChild(i);
        if (child->getKind() != FIncludeNode::kKind) continue;
        auto* include = static_cast<FIncludeNode*>(child);
        // Conditions are evaluated at this moment, so the same description can give other includes
        // later.
        if (include->getFile().empty() || !FTagNode::conditionHolds(include->getCondition())) continue;
        // A path that leads out of the skin's folder is passed over silently, and the remaining
        // includes are still collected.
        if (!isContainedPath(Veltraxon::ConstString(include->getFile().c_str()))) continue;
        list.add(pathOf(include->getFile()));
    }
    return list.count();
}

void UIDescription::collectTranslations(CmArray& list) const
{
    FTagNode* header = root->peekSection(FHeaderNode::kKind);
    if (!header) return;
    for (int32 i = 0, n = header->countChildren(); i < n; ++i)
    {
        FTagNode* child = header->getChild(i);
        if (child->getKind() != FTranslationsNode::kKind) continue;
        // A translations element keeps its file in the include part. Its condition is not looked
        // at here, unlike that of an include.
        const std::string& file = static_cast<FIncludeNode*>(child)->getFile();
        if (!file.empty() && isContainedPath(Veltraxon::ConstString(file.c_str()))) list.add(pathOf(file));
    }
}

namespace
{

UIDescription::TranslationReader translationReader = nullptr;

} // namespace

QUIVRA_SEAM(uIDescriptionSetTranslationReaderSeam, "UIDescription::setTranslationReader", "frame_gui");

void UIDescription::setTranslationReader(TranslationReader reader)
{
    // The seam is told whether a reader is present; setting null takes the reader away again.
    uIDescriptionSetTranslationReaderSeam.setInstalled(reader != nullptr);
    translationReader = reader;
}

UIDescription::TranslationReader UIDescription::getTranslationReader()
{
    return translationReader;
}

int32 UIDescription::loadTranslations() const
{
    // Without a file system or a reader there is nobody to open or take the files, and 0 is
    // returned.
    if (!source || !translationReader) return 0;
    CmArray files(0, 10);
    // The collected paths were made with new, so the array is marked as their owner.
    files.ownership = 1;
    collectTranslations(files);
    int32 handed = 0;
    for (int32 i = 0, n = files.count(); i < n; ++i)
    {
        auto* file = static_cast<FPath*>(files.at(i));
        FStream* stream = source->openFile(file, FFileSystem::kReadMode, nullptr);
        // A file that does not open is skipped and not counted, and the others still load.
        if (!stream) continue;
        std::string bytes;
        char block[4096];
        // Ends at 0 as well as at a negative result, so an error part way hands on the bytes read
        // so far.
        for (int64 got; (got = stream->readRaw(block, sizeof block)) > 0;)
            bytes.append(block, static_cast<size_t>(got));
        // Closed through the file system that opened it, before the reader runs.
        source->closeFile(stream);
        Veltraxon::String identity;
        file->getFullPath(identity);
        identity.toWideString();
        // The bytes and the identity text live until the end of this round, so a reader that needs
        // them for longer must copy them.
        translationReader(bytes.data(), static_cast<int32>(bytes.size()), identity.text16());
        ++handed;
    }
    return handed;
}

namespace
{

// Moves every child of `from` into `to`; a child that finds no room is
// deleted rather than owned twice.
void moveChildren(FTagNode* from, FTagNode* to, bool sorted)
{
    // The children stay listed in the old parent while they are added to the new one, so the
    // indexes remain valid through the loop.
    for (int32 i = 0, n = from->countChildren(); i < n; ++i)
    {
        FTagNode* child = from->getChild(i);
        if (!(sorted ? to->addSorted(child) : to->addChild(child))) delete child;
    }
    // The old parent forgets its children without deleting them. Without this step both parents
    // would own the same nodes.
    from->detachChildren();
}

} // namespace

void UIDescription::merge(UIDescription* other)
{
    // Merging with itself would move nodes into their own parent and then release the object.
    if (!other || other == this) return;
    FSkinNode* theirs = other->root;
    moveChildren(theirs->getHeader(), root->getHeader(), false);
    // Templates and resources go in sorted because a search by name may rely on the order. The
    // other sections keep the order of the source.
    moveChildren(theirs->getTemplates(), root->getTemplates(), true);
    moveChildren(theirs->getResources(), root->getResources(), true);
    moveChildren(theirs->getScheme(), root->getScheme(), false);
    moveChildren(theirs->getDefinitions(), root->getDefinitions(), false);
    // The sections moved in order, so their recorded effects apply here.
    pendingEffects |= other->pendingEffects;
    // Cleared because somebody else may still hold the other description and would otherwise apply
    // the same effects again.
    other->pendingEffects = 0;
    // The caller may hold more references: its reference is given up, not the object.
    other->release();
}

bool UIDescription::hasScheme() const
{
    FTagNode* section = root->peekSection(FSchemeNode::kKind);
    // An empty section, such as getScheme makes on demand, does not count as a scheme.
    return section && section->countChildren() > 0;
}

void UIDescription::applyPendingEffects()
{
    const uint32 effects = pendingEffects;
    // Cleared before the work starts, so a call that comes back here during it does not repeat the
    // effects.
    pendingEffects = 0;
    const bool schemeExists = UScheme::getApplicationScheme() != nullptr;
    // The order matters: a reset after the scheme was applied would undo it.
    if ((effects & kResetScheme) && schemeExists) UScheme::getApplicationScheme()->resetSkin();
    if (effects & kLoadTranslations) loadTranslations();
    // Tested for an existing application scheme because applyScheme with null would otherwise fall
    // back to the default scheme and change that one.
    if ((effects & kApplyScheme) && schemeExists) applyScheme(nullptr);
}

void UIDescription::applyScheme(UScheme* scheme)
{
    // The argument comes first, then the application scheme, then the default one.
    if (!scheme) scheme = UScheme::getApplicationScheme() ? UScheme::getApplicationScheme() : UScheme::getDefault();
    if (scheme) scheme->applySchemeNode(root->getScheme());
}

bool UIDescription::getColor(const char* name, UColor& out) const
{
    FTagNode* section = root->peekSection(FSchemeNode::kKind);
    // Without a scheme section or a color of this name the result is false and out keeps its
    // value.
    auto* node = section ? static_cast<FColorNode*>(section->findChild(FColorNode::kKind, name)) : nullptr;
    if (!node) return false;
    out.setIndex(node->getColor().getIndex());
    out.setChannels(node->getColor().getRed(), node->getColor().getGreen(), node->getColor().getBlue());
    return true;
}

void UIDescription::setColor(const char* name, const UColor& color)
{
    if (!name) return;
    FSchemeNode* section = root->getScheme();
    // An existing color is changed in place. A new node is added for an unknown name, so repeated
    // calls do not pile up duplicates.
    auto* node = static_cast<FColorNode*>(section->findChild(FColorNode::kKind, name));
    if (!node)
    {
        node = new FColorNode(name);
        if (!section->addChild(node))
        {
            delete node;
            return;
        }
    }
    node->getColor().setIndex(color.getIndex());
    node->getColor().setChannels(color.getRed(), color.getGreen(), color.getBlue());
}

bool UIDescription::removeColor(const char* name)
{
    FTagNode* section = root->peekSection(FSchemeNode::kKind);
    FTagNode* node = section ? section->findChild(FColorNode::kKind, name) : nullptr;
    if (!node) return false;
    // removeChild detaches the node without freeing it, so the delete has to follow.
    section->removeChild(node);
    delete node;
    return true;
}

FFontNode* UIDescription::findFont(const char* name) const
{
    FTagNode* section = root->peekSection(FSchemeNode::kKind);
    return section ? static_cast<FFontNode*>(section->findChild(FFontNode::kKind, name)) : nullptr;
}

void UIDescription::addFont(FFontNode* node)
{
    // The section owns the node afterwards. No check is made for a font that already has the name.
    if (node) root->getScheme()->appendChild(node);
}

bool UIDescription::getDefinition(const char* name, int32& value) const
{
    auto* node =
        static_cast<FDefinitionNode*>(root->getDefinitions()->findChild(name, FDefinitionNode::kKind, false));
    if (!node) return false;
    value = node->getValue();
    return true;
}

// The lookup to use for real requests: it notes the name and the outcome while draw recording is
// on. probeTemplate gives the same answer without a note.
FTemplateNode* UIDescription::findTemplate(const char* name) const
{
    FTemplateNode* node = probeTemplate(name);
    if (name && UDrawRecord::isOn())
        UDrawRecord::note(std::string("template\t") + name + (node ? "\tfound" : "\tmissing"));
    return node;
}

FTemplateNode* UIDescription::probeTemplate(const char* name) const
{
    FTemplatesNode* section = root->getTemplates();
    FTagNode* found = nullptr;
    // The sorted search is right only if the children were added in order, which addSorted takes
    // care of. With the option off the plain search works in any order.
    if (FTagNode::getOptions() & FTagNode::kOptionSortedSections)
        found = FTagNode::findChildSorted(section, name, 0);
    else
        found = section->findChild(name, 0, false);
    // The kind is checked on the result, so a node of another kind under this name gives null
    // instead of a wrong cast.
    return found && found->getKind() == FTemplateNode::kKind ? static_cast<FTemplateNode*>(found) : nullptr;
}

void UIDescription::resolveTemplates()
{
    FTemplatesNode* section = root->getTemplates();
    // Resolves the templates that lie directly in the section and skips children of other kinds.
    for (int32 i = 0, n = section->countChildren(); i < n; ++i)
        if (section->getChild(i)->getKind() == FTemplateNode::kKind) section->getChild(i)->resolve();
}

FTagNode* UIDescription::findScript(const char* name) const
{
    return root->getScripts()->findChild(name, FScriptNode::kKind, false);
}

// Compiles a script on first use and keeps the result in its node. The pointer is borrowed: it
// stays valid until the node's text or attributes change or the node goes, so a caller that needs
// it for longer must retain it.
UIScript* UIDescription::getScript(const char* name)
{
    auto* node = static_cast<FScriptNode*>(findScript(name));
    if (!node) return nullptr;
    if (node->getCompiled()) return node->getCompiled();
    std::string context;
    if (path)
    {
        Veltraxon::String leaf(path->getName());
        leaf.toMultiByte(65001);
        context = leaf.text8();
    }
    // The context names the place of the script: "onLoad" in "skin.xml" becomes "skin.xml@onLoad".
    // Without a path it starts at the sign.
    context += '@';
    context += node->getName();
    UIScript* compiled = UIScript::compile(context.c_str(), node->getText());
    // A failure is not remembered, so the next call tries to compile again.
    if (!compiled) return nullptr;
    node->setCompiled(compiled);
    // The node has taken its own reference by now, so the one from compile is given up here.
    // Releasing before setCompiled would destroy the script.
    compiled->release();
    return node->getCompiled();
}

void UIDescription::runOnLoad()
{
    // Without a GUI script context nothing compiles, so "onLoad" runs only
    // once a caller has made one.
    if (UIScript* script = getScript("onLoad")) script->run(nullptr);
}
