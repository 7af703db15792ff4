// A skin's keyboard element as the bitmap keyboard reads it: the first byte
// picks the bitmap (a horizontal one of 13 images of 10 by 6 states of 10, a
// vertical one, or a name the skin lacks), the second the key count (0 to
// 128), the next two the view's width and height in fours; the rest is
// the element's "style", "blacklength", "blackshift" and "keyspacing" texts,
// one a line. A view that is made answers rectangles and hits for every key
// and point, follows the mouse and plays keys without fault.
#include "base/containers/cmbitset.h"
#include "base/files/fnpath.h"
#include "gui/description/fviewnode.h"
#include "gui/skin/uiwizard.h"
#include "midi/views/pbitmapkeyboardview.h"
#include "platform/imageio/imageio.h"
#include "support/fuzzing.h"
#include "support/startup.h"
#include "support/text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class BitmapKeyboardSink : public Platform::ImageByteSink
{
public:
    explicit BitmapKeyboardSink(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {}
    ~BitmapKeyboardSink() override
    {
        if (file) std::fclose(file);
    }
    BitmapKeyboardSink(const BitmapKeyboardSink&) = delete;
    BitmapKeyboardSink& operator=(const BitmapKeyboardSink&) = delete;
    int64_t putBytes(const void* buffer, int64_t count) override
    {
        return file ? int64_t(std::fwrite(buffer, 1, size_t(count), file)) : 0;
    }

private:
    std::FILE* file;
};

bool bitmapKeyboardPicture(const std::string& path, int32 width, int32 height)
{
    Platform::Image image;
    if (!image.allocate(width, height)) return false;
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 3 ? 0xFF203040u + uint32(x) : 0u);
    BitmapKeyboardSink sink(path);
    return Platform::writeImage(image, "png", sink);
}

// The skin with the two bitmaps, the application's description for the
// process's life.
void bitmapKeyboardSkin()
{
    static const bool made = []
    {
        static Fuzzing::ScratchFolder folder;
        if (folder.path.empty()) std::abort();
        if (!bitmapKeyboardPicture(folder.path + "/along.png", 130, 60) ||
            !bitmapKeyboardPicture(folder.path + "/standing.png", 60, 130))
            std::abort();
        std::ofstream(folder.path + "/skin.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin><header></header><resources>"
               "<bitmap name=\"bmAlong\" path=\"along.png\"/><bitmap name=\"bmStanding\" path=\"standing.png\"/>"
               "</resources></skin>\n";
        static UIWizard wizard;
        std::u16string wide(folder.path.begin(), folder.path.end());
        auto* path = new FNPath(wide.c_str(), FPath::kFolder);
        const bool loaded = wizard.loadSkin(path);
        path->release();
        if (!loaded) std::abort();
        UIWizard::instance()->setDescription(wizard.peekDescription());
        return true;
    }();
    (void)made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    Fuzzing::startUp();
    bitmapKeyboardSkin();
    static const char* const kBitmaps[] = {"bmAlong", "bmStanding", "bmNone"};
    const char* bitmap = kBitmaps[data[0] % 3];
    const int32 keys = data[1] % 129;
    const int32 width = data[2] * 4, height = data[3] * 4;
    std::vector<std::string> fields(4);
    const std::string text = Fuzzing::text8(data + 4, size - 4);
    size_t field = 0;
    for (char c : text)
    {
        if (c == '\n')
        {
            if (++field == fields.size()) break;
            continue;
        }
        if (c != '\0') fields[field].push_back(c);
    }
    static const char* const kKeys[] = {"style", "blacklength", "blackshift", "keyspacing"};
    auto* node = new FViewNode(FViewNode::kControl, "keys", "BitmapKeyboard", URect(0, 0, width, height));
    node->setAttribute("bitmap", bitmap);
    for (size_t i = 0; i <= field && i < fields.size(); ++i)
        node->setAttribute(kKeys[i], fields[i].c_str());
    auto* states = new CmBitSet(keys);
    PBitmapKeyboardView* view = PBitmapKeyboardView::createFromAttributes(node, states, nullptr, 0);
    states->releaseRef();
    node->releaseRef();
    if (!view) return 0;
    Veltraxon::Rect r;
    for (int32 key = -1; key <= keys; ++key)
        if (view->getKeyRect(key, r) && (key < 0 || key >= view->countKeys())) std::abort();
    const int32 w = view->getWidth(), h = view->getHeight();
    for (int32 y = -8; y < h + 8; y += 7)
        for (int32 x = -8; x < w + 8; x += 7)
        {
            const int32 key = view->getKeyAt(Veltraxon::Point(x, y));
            if (key < -1 || key >= view->countKeys()) std::abort();
        }
    view->onMouseEnter(Veltraxon::Point(w / 3, h / 2));
    view->onMouseMove(Veltraxon::Point(w / 2, h / 4));
    view->onMouseLeave(Veltraxon::Point(-1, -1));
    if (view->getHoverKey() != -1) std::abort();
    for (int32 key = 0; key < view->countKeys(); key += 5)
        view->setKeyState(key, true, true);
    view->releaseAllKeys();
    view->releaseRef();
    return 0;
}
