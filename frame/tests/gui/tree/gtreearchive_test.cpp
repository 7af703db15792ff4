// The tree's binary archive checked from outside: Python's struct module
// writes trees whose entries carry class version 1 (sub-entries as a list
// object), 2 (no ids) and 3 (ids), in the archive's own layout, which the tree
// reads; and it reads back a tree the program wrote.

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "gui/tree/gtree.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Writes archives: a class is named once (with its ancestors before it),
// later objects of it refer to that record; sizes are filled in afterwards.
const char* const kTreeArchiveScript = R"PY(
import struct, sys

class Writer:
    def __init__(self):
        self.out = bytearray()
        self.named = {}
    def i16(self, v): self.out += struct.pack('<h', v)
    def u16(self, v): self.out += struct.pack('<H', v)
    def i32(self, v): self.out += struct.pack('<i', v)
    def u32(self, v): self.out += struct.pack('<I', v)
    def name(self, text):
        b = text.encode() + b'\0'
        self.i32(len(b)); self.out += b
    def text(self, text):
        if not text: self.i32(0); return
        b = text.encode('ascii') + b'\0'
        self.i32(len(b)); self.out += b
    def record(self, cls, chain, body):
        # chain: [(name, version)] of the class and then its ancestors
        if cls in self.named:
            self.u32(0x80000000 + self.named[cls])
        else:
            for ancestor, version in chain[1:]:
                if ancestor in self.named: break
                self.named[ancestor] = len(self.out)
                self.i32(-2); self.name(ancestor); self.i16(version)
            self.named[cls] = len(self.out)
            self.i32(-1); self.name(cls); self.i16(chain[0][1])
        at = len(self.out)
        self.i32(0)
        body()
        struct.pack_into('<i', self.out, at, len(self.out) - at - 4)

def entry(w, version, name, flags, ident, subs):
    def body():
        w.i32(0)                      # no data object
        w.u16(flags)
        if version == 1:
            # the sub-entries as one list object, or none
            def members():
                w.u16(1); w.i32(len(subs))
                for sub in subs: sub()
            if subs:
                w.record('CmIDLinkedList', [('CmIDLinkedList', 1), ('CmContainer', 1), ('CmObject', 1)], members)
            else:
                w.i32(0)
        else:
            w.i32(len(subs))
            for sub in subs: sub()
        w.text(name)
        if version >= 3: w.i32(ident)
    return lambda: w.record('GTreeEntry', [('GTreeEntry', version), ('CmIDLink', 1), ('CmObject', 1)], body)

def tree(version):
    w = Writer()
    child = entry(w, version, 'Child', 0x0260, 7, [])
    other = entry(w, version, 'Other', 0x0260, 3, [entry(w, version, 'Deep', 0x0260, 5, [])])
    root = entry(w, version, 'Root', 0x0270, 0, [child, other])
    def body():
        root()
        w.u32(0x104)                  # sortEntries and modified
    w.record('GTree', [('GTree', 2), ('CmObject', 1)], body)
    return bytes(w.out)

class Reader:
    def __init__(self, data):
        self.data = data; self.at = 0; self.classes = {}
    def take(self, fmt):
        v = struct.unpack_from(fmt, self.data, self.at); self.at += struct.calcsize(fmt); return v[0]
    def name(self):
        n = self.take('<i'); b = self.data[self.at:self.at + n]; self.at += n; return b.rstrip(b'\0').decode()
    def text(self):
        n = self.take('<i')
        b = self.data[self.at:self.at + n]; self.at += n
        if b.endswith(b'\xef\xbb\xbf'): b = b[:-3]
        return b.rstrip(b'\0').decode('utf-8')
    def header(self):
        start = self.at
        tag = self.take('<i')
        while tag == -2:
            self.classes[start] = (self.name(), self.take('<h'))
            start = self.at
            tag = self.take('<i')
        if tag == 0: return None
        if tag == -1:
            self.classes[start] = (self.name(), self.take('<h'))
            return self.classes[start]
        assert tag & 0x80000000, tag
        return self.classes[(tag & 0xffffffff) - 0x80000000]
    def object(self):
        cls = self.header()
        if cls is None: return None
        size = self.take('<i'); end = self.at + size
        name, version = cls
        if name == 'GTree':
            assert version == 2, version
            found = ('tree', self.object(), self.take('<I'))
        elif name == 'GTreeEntry':
            assert version == 3, version
            data = self.object()
            flags = self.take('<H')
            subs = [self.object() for i in range(self.take('<i'))]
            found = ('entry', data, flags, subs, self.text(), self.take('<i'))
        elif name == 'CmString':
            found = ('text', self.text())
        else:
            raise Exception(name)
        assert self.at == end, (name, self.at, end)
        return found

def show(item, depth, lines):
    if item[0] == 'tree':
        show(item[1], 0, lines)
        lines.append('flags %x' % item[2])
        return
    kind, data, flags, subs, title, ident = item
    lines.append('%s%s %d %x%s' % ('  ' * depth, title, ident, flags, ' data ' + data[1] if data else ''))
    for sub in subs: show(sub, depth + 1, lines)

if sys.argv[1] == 'write':
    open(sys.argv[3], 'wb').write(tree(int(sys.argv[2])))
    print('ok')
else:
    lines = []
    show(Reader(open(sys.argv[2], 'rb').read()).object(), 0, lines)
    sys.stdout.buffer.write(('\n'.join(lines) + '\n').encode('utf-8'))
)PY";

// Follows the sibling links one level down, so a single comparison checks the number, order and
// text of the direct sub-entries. A null name text becomes "?", because a string must not be built
// from a null pointer.
std::vector<std::u16string> treeArchiveNames(const GTreeEntry* entry)
{
    std::vector<std::u16string> names;
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        names.emplace_back(sub->getNameText() ? sub->getNameText() : u"?");
    return names;
}

// Ties both directions to one script: python() runs it to write or read a file, and readTree()
// loads a file with the program's own archive. The script and the files it works on share one
// temporary folder.
class TreeArchiveCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so a missing interpreter is
        // reported once with its reason.
        ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "the outside writer is missing";
        // The unnamed stream closes at the end of the statement, so the script is complete on disk
        // before python() starts it.
        std::ofstream(script) << kTreeArchiveScript;
    }
    // The arguments go into the command line as they are, so callers put quotes around paths
    // themselves. Error output is merged into the result, which puts a Python traceback into the
    // failure message.
    std::string python(const std::string& arguments)
    {
        std::string output;
        // ASSERT_EQ returns without a value and so does not compile in a function that returns a
        // string; EXPECT_EQ records the failure and lets the output go back to the caller.
        EXPECT_EQ(
            QuivraTesting::runCommand("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1", output), 0)
            << output;
        return output;
    }
    // The caller receives the tree together with a reference to release. A null object passes
    // through the cast as null, so callers test the result before using it.
    GTree* readTree(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The locals end in reverse order, first the archive, then the stream, then the bytes, so
        // neither reader outlives what it was built on.
        FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("GTree");
        EXPECT_EQ(archive.getError(), 0);
        return static_cast<GTree*>(object);
    }

    // Must stay declared before the script path, which is computed from it during construction.
    QuivraTesting::TempFolder folder{"treearchive"};
    const std::string script = folder.at("tree.py");
};

} // namespace

TEST_F(TreeArchiveCheck, EntriesOfEarlierVersionsComeWithoutIdsAndOfVersionThreeWithThem)
{
    struct Case
    {
        int32 version;
        // The script gives Child the id 7 in all three files but writes ids from version 3 on, so
        // the older versions must yield 0.
        uint32 childId;
        // An entry's id follows its sub-entries in the file, so version 3 is read in the order 7,
        // 5, 3, 0. The expected 7 is the highest id, neither the last one read nor the number of
        // entries.
        uint32 lastId;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 7, 7}};
    for (const Case& c : cases)
    {
        const std::string file = folder.at("v" + std::to_string(c.version) + ".bin");
        // The whole output is compared, so a stray warning from Python fails the test as well.
        ASSERT_EQ(python("write " + std::to_string(c.version) + " '" + file + "'"), "ok\n");
        GTree* tree = readTree(file);
        ASSERT_NE(tree, nullptr) << c.version;
        // The file stores 0x104, which is two bits. Comparing for equality, rather than testing
        // one flag, also fails if the second bit survives the reading.
        EXPECT_EQ(tree->getFlags(), GTree::kSortEntries) << "modified never comes back";
        EXPECT_EQ(tree->getLastId(), c.lastId);
        GTreeEntry* root = tree->getRootEntry();
        EXPECT_EQ(std::u16string(root->getNameText()), u"Root");
        EXPECT_TRUE(root->hasFlags(GTreeEntry::kOpen));
        // These names stand in the same order in the file and in the alphabet, so the tree's sort
        // flag does not change the expected list.
        EXPECT_EQ(treeArchiveNames(root), (std::vector<std::u16string>{u"Child", u"Other"}));
        GTreeEntry* child = tree->findEntryByPath(u"Root\\Child", u'\\', nullptr, true);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->getId(), c.childId);
        // In version 1 the list under Other is the second list object in the file and is written
        // as a reference back to the first one's class record, so finding Deep also shows that
        // such references resolve.
        EXPECT_EQ(treeArchiveNames(root->subEntryAt(1)), (std::vector<std::u16string>{u"Deep"}));
        // The entries in the file say nothing about their tree; the link has to be set up while
        // reading.
        EXPECT_EQ(root->getTree(), tree);
        tree->releaseRef();
    }
}

TEST_F(TreeArchiveCheck, PythonReadsWhatTheTreeWrote)
{
    // With kRetainData the tree keeps its own reference to data objects. That is why the text can
    // be released right after it is added and still be there when the archive is written.
    auto* tree = new GTree(u"Top", nullptr, GTree::kRetainData);
    GTreeEntry* top = tree->getRootEntry();
    GTreeEntry* folderEntry = tree->addEntry(top, u"Folder", -1);
    tree->addEntry(folderEntry, u"Leaf", -1);
    auto* text = new CmString(u"héllo");
    tree->addEntry(top, text, nullptr, -1);
    text->releaseRef();
    GTreeEntry* filled = tree->addEntry(top, u"Filled", -1);
    tree->addEntry(filled, u"dropped", -1);
    // A filled entry is written without its sub-entries: "dropped" is missing from the expected
    // output, and the flags read 360 where an ordinary entry has 260.
    filled->setFlags(GTreeEntry::kFilled, true);
    // Marked on purpose before writing: the expected last line, "flags 2", shows that the mark
    // does not reach the file.
    tree->setModified(true);
    FMemoryStream stream;
    {
        // The inner scope ends the archive before the stream's data is used, so whatever its
        // destructor does to the stream is done by then.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(tree));
    }
    tree->releaseRef();
    const std::string file = folder.at("written.bin");
    {
        // Binary mode keeps bytes that look like line ends unchanged, and leaving the scope closes
        // the file before Python opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(static_cast<const char*>(stream.getData()), stream.getSize());
    }
    // A line is two spaces per level, the title, the id in decimal, the flags in hexadecimal and
    // the data text if there is one. The fourth line has three spaces: two for its level and one
    // after an empty title. The reader also asserts that an object's stored size ends exactly
    // where its fields do.
    EXPECT_EQ(python("read '" + file + "'"), "Top 0 260\n"
                                             "  Folder 1 260\n"
                                             "    Leaf 2 260\n"
                                             "   3 261 data héllo\n"
                                             "  Filled 4 360\n"
                                             "flags 2\n");
}
