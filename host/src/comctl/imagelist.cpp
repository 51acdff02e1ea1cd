// Image lists: images of one size, made from icons (their masks give the transparent pixels)
// or from bitmaps with a mask colour, and drawn over a DC. A list is a handle of its own,
// valid in its process until ImageList_Destroy.
#include <unordered_map>

#include "gdi/internal.h"
#include "host/base.h"
#include "host/commctrl.h"

namespace host::gdi {
namespace {

// The size and flags are set before the list gets its handle and stay as they are, so they are
// read without the lock; `images` changes later and is touched only under the lock in Lists.
struct ImageList {
    int cx = 0, cy = 0;
    UINT flags = 0;
    // An alpha of 0 marks a transparent pixel. Images are added or replaced in place, so an index
    // stays good as long as its list.
    std::vector<std::vector<uint32_t>> images;  // 0xAARRGGBB, cx * cy each
};

// One lock guards both the handle table and the images of every list in it.
struct Lists {
    std::mutex lock;
    std::unordered_map<HIMAGELIST, std::shared_ptr<ImageList>> byHandle;
    HIMAGELIST next = 0x4C000001u;
};

// Made on first use and not freed, so it outlasts the destructors of static objects at exit.
Lists& L() {
    static auto* lists = new Lists;
    return *lists;
}

// The shared pointer keeps the list alive if another thread destroys its handle meanwhile. The
// lock is released on return and is not recursive: call this without holding it, then lock again
// to reach the images.
std::shared_ptr<ImageList> Find(HIMAGELIST himl) {
    std::lock_guard<std::mutex> guard(L().lock);
    auto it = L().byHandle.find(himl);
    return it == L().byHandle.end() ? nullptr : it->second;
}

// The nearest source pixel for each pixel of a cx x cy image.
std::vector<uint32_t> Scaled(const std::vector<uint32_t>& pixels, int w, int h, int cx, int cy) {
    std::vector<uint32_t> out(static_cast<size_t>(cx) * cy, 0);
    // An empty source gives a wholly transparent image and keeps the divisions below away from it.
    if (w <= 0 || h <= 0) return out;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            out[static_cast<size_t>(y) * cx + x] =
                pixels[static_cast<size_t>(y * h / cy) * w + x * w / cx];
    return out;
}

// A copy of a drawing object's pixels.
bool PixelsOf(HGDIOBJ h, Kind kind, std::vector<uint32_t>& pixels, int& w, int& height) {
    // Copies under the object's own lock, so that callers can scale or cut the pixels without
    // holding it.
    auto object = FindObject(h);
    if (!object || object->kind != kind || !object->image) return false;
    std::lock_guard<std::mutex> guard(object->image->lock);
    pixels = object->image->pixels;
    w = object->image->w;
    height = object->image->h;
    return true;
}

}  // namespace
}  // namespace host::gdi

using namespace host::gdi;

HOSTAPI HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    (void)grow;
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto list = std::make_shared<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    // `initial` only reserves room: the list starts with no images.
    list->images.reserve(static_cast<size_t>(std::max(initial, 0)));
    std::lock_guard<std::mutex> guard(L().lock);
    // Handles count up, so a destroyed list's handle does not pass to the next list made.
    HIMAGELIST handle = L().next++;
    L().byHandle[handle] = std::move(list);
    return handle;
}

HOSTAPI BOOL ImageList_Destroy(HIMAGELIST himl) {
    std::lock_guard<std::mutex> guard(L().lock);
    // Only the table's reference goes; a call still using the list keeps it until it ends.
    return L().byHandle.erase(himl) != 0 ? TRUE : FALSE;
}

HOSTAPI int ImageList_GetImageCount(HIMAGELIST himl) {
    auto list = Find(himl);
    if (!list) return 0;
    std::lock_guard<std::mutex> guard(L().lock);
    return static_cast<int>(list->images.size());
}

HOSTAPI BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
    auto list = Find(himl);
    if (!list || cx == nullptr || cy == nullptr) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

HOSTAPI int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon) {
    auto list = Find(himl);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!list || !PixelsOf(icon, Kind::Icon, pixels, w, h)) return -1;
    std::vector<uint32_t> image = Scaled(pixels, w, h, list->cx, list->cy);
    if (!(list->flags & ILC_MASK)) {
        // Without a mask the icon is drawn whole; its transparent pixels take the window colour.
        for (auto& p : image)
            if ((p >> 24) == 0) p = 0xFF000000u | 0xFFFFFF;
    }
    // The scaling is done by now, so the lock covers just the change of the list.
    std::lock_guard<std::mutex> guard(L().lock);
    // An index of -1 appends; any other must name an image already there.
    if (i == -1) {
        list->images.push_back(std::move(image));
        return static_cast<int>(list->images.size()) - 1;
    }
    if (i < 0 || i >= static_cast<int>(list->images.size())) return -1;
    list->images[static_cast<size_t>(i)] = std::move(image);
    return i;
}

HOSTAPI int ImageList_AddMasked(HIMAGELIST himl, HBITMAP bitmap, COLORREF mask) {
    auto list = Find(himl);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!list || !PixelsOf(bitmap, Kind::Bitmap, pixels, w, h) || w < list->cx) return -1;
    // The bitmap holds 0x00RRGGBB; COLORREF is 0x00BBGGRR.
    const uint32_t key = (GetRValue(mask) << 16) | (GetGValue(mask) << 8) | GetBValue(mask);
    std::lock_guard<std::mutex> guard(L().lock);
    int first = static_cast<int>(list->images.size());
    // Cuts the strip from the left into whole images: a width of 40 with cx 16 gives images at 0
    // and 16, and the last 8 columns are dropped.
    for (int left = 0; left + list->cx <= w; left += list->cx) {
        std::vector<uint32_t> image(static_cast<size_t>(list->cx) * list->cy, 0);
        // A bitmap lower than the images leaves their lower rows transparent; a higher one is cut.
        for (int y = 0; y < std::min(h, list->cy); ++y)
            for (int x = 0; x < list->cx; ++x) {
                // The top byte is cleared so that it cannot spoil the comparison with the mask
                // colour.
                uint32_t p = pixels[static_cast<size_t>(y) * w + left + x] & 0xFFFFFF;
                image[static_cast<size_t>(y) * list->cx + x] = p == key ? 0 : p | 0xFF000000u;
            }
        list->images.push_back(std::move(image));
    }
    return first;
}

HOSTAPI BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style) {
    (void)style;
    auto list = Find(himl);
    if (!list) return FALSE;
    std::vector<uint32_t> image;
    {
        std::lock_guard<std::mutex> guard(L().lock);
        if (i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
        // Copied so that the blending runs without the lock.
        image = list->images[static_cast<size_t>(i)];
    }
    return BlendImage(hdc, x, y, image, list->cx, list->cy) ? TRUE : FALSE;
}
