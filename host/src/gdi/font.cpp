// Fonts: LOGFONT records become pango font descriptions of DejaVu Sans; text metrics and
// extents are pango's measures in whole pixels.
#include <cmath>
#include <cstring>

#include "gdi/internal.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::gdi {
namespace {

// "MS Sans Serif" 8 point at 96 dots per inch.
constexpr int kDialogFontPixels = 11;
// DejaVu Sans is larger and wider than the faces it stands in for at the same em: drawn at
// 10/11 of the em asked for, the dialog font gets the platform's base units of 6 x 13 pixels,
// so that dialogs laid out in dialog units fit the screens they were made for.
constexpr double kStandInScale = 10.0 / 11.0;

bool Mono(const std::u16string& face) {
    std::u16string folded = FoldCase(face);
    return folded.find(u"COURIER") != std::u16string::npos ||
           folded.find(u"MONO") != std::u16string::npos;
}

FontSpec SpecOf(HFONT font) {
    auto object = FindObject(font);
    if (!object || object->kind != Kind::Font) return FontSpec{};
    return object->font;
}

// Pixel size of the em from a LOGFONT height: negative is the em (scaled as above), positive
// the cell (ascent plus descent), whose ratio to the em is DejaVu Sans's.
double EmPixels(const FontSpec& spec) {
    if (spec.height < 0) return -spec.height * kStandInScale;
    if (spec.height == 0) return kDialogFontPixels * kStandInScale;
    static const double cellPerEm = [] {
        double ratio = 1.0;
        Measure([&](cairo_t* cr) {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans");
            pango_font_description_set_absolute_size(d, 100 * PANGO_SCALE);
            PangoContext* context = pango_layout_get_context(layout);
            PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
            ratio = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                    (100.0 * PANGO_SCALE);
            pango_font_metrics_unref(m);
            pango_font_description_free(d);
            g_object_unref(layout);
        });
        return ratio;
    }();
    return spec.height / cellPerEm;
}

PangoFontDescription* Describe(const FontSpec& spec) {
    PangoFontDescription* d =
        pango_font_description_from_string(Mono(spec.face) ? "DejaVu Sans Mono" : "DejaVu Sans");
    pango_font_description_set_absolute_size(d, EmPixels(spec) * PANGO_SCALE);
    int weight = spec.weight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(spec.weight);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    if (spec.italic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    return d;
}

}  // namespace

PangoLayout* MakeLayout(cairo_t* cr, const std::string& utf8, HFONT font) {
    FontSpec spec = SpecOf(font);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = Describe(spec);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    if (spec.underline) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    return layout;
}

}  // namespace host::gdi

using namespace host::gdi;

HOSTAPI HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (lf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    GdiObject o;
    o.kind = Kind::Font;
    o.font.height = lf->lfHeight;
    o.font.weight = lf->lfWeight;
    o.font.italic = lf->lfItalic != 0;
    o.font.underline = lf->lfUnderline != 0;
    size_t n = 0;
    while (n < LF_FACESIZE && lf->lfFaceName[n] != 0) ++n;
    o.font.face.assign(lf->lfFaceName, n);
    return AddObject(std::move(o));
}

HOSTAPI HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (lf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LOGFONTW w;
    memcpy(&w, lf, offsetof(LOGFONTA, lfFaceName));
    size_t n = strnlen(lf->lfFaceName, LF_FACESIZE);
    std::u16string face = host::WideArg(lf->lfFaceName, static_cast<int>(n)).Text();
    memset(w.lfFaceName, 0, sizeof w.lfFaceName);
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), w.lfFaceName);
    return CreateFontIndirectW(&w);
}

HOSTAPI BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
    auto dc = FindDC(hdc);
    if (!dc || tm == nullptr) return FALSE;
    FontSpec spec = SpecOf(dc->font);
    memset(tm, 0, sizeof *tm);
    Measure([&](cairo_t* cr) {
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        PangoLayout* layout = MakeLayout(cr, kLetters, dc->font);
        PangoFontMetrics* m = pango_context_get_metrics(
            pango_layout_get_context(layout), pango_layout_get_font_description(layout), nullptr);
        tm->tmAscent = static_cast<LONG>(
            std::ceil(pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE)));
        tm->tmDescent = static_cast<LONG>(
            std::ceil(pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE)));
        pango_font_metrics_unref(m);
        int w, h;
        pango_layout_get_pixel_size(layout, &w, &h);
        // The platform's average: the 52 letters' width over 26, halved and rounded.
        tm->tmAveCharWidth = (w / 26 + 1) / 2;
        pango_layout_set_text(layout, "W", 1);
        pango_layout_get_pixel_size(layout, &w, &h);
        tm->tmMaxCharWidth = w;
        g_object_unref(layout);
    });
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading =
        std::max<LONG>(0, tm->tmHeight - static_cast<LONG>(std::lround(EmPixels(spec))));
    tm->tmWeight = spec.weight == FW_DONTCARE ? FW_NORMAL : spec.weight;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = u'?';
    tm->tmBreakChar = u' ';
    tm->tmItalic = spec.italic ? 1 : 0;
    tm->tmUnderlined = spec.underline ? 1 : 0;
    tm->tmPitchAndFamily = Mono(spec.face) ? 0x30 : 0x26;  // modern or swiss, TrueType, variable
    tm->tmCharSet = ANSI_CHARSET;
    return TRUE;
}

HOSTAPI BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int c, LPSIZE size) {
    auto dc = FindDC(hdc);
    if (!dc || size == nullptr || c < 0 || (text == nullptr && c > 0)) return FALSE;
    std::string utf8 = host::WideToUtf8(std::u16string_view(text, static_cast<size_t>(c)));
    Measure([&](cairo_t* cr) {
        PangoLayout* layout = MakeLayout(cr, utf8, dc->font);
        int w, h;
        pango_layout_get_pixel_size(layout, &w, &h);
        size->cx = w;
        size->cy = h;
        g_object_unref(layout);
    });
    // An empty text still has the font's height.
    if (c == 0) {
        TEXTMETRICW tm;
        GetTextMetricsW(hdc, &tm);
        size->cy = tm.tmHeight;
    }
    return TRUE;
}
