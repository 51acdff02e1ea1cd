// MENU: a menu template in the platform's byte layout (type 4). A WORD version (0) and a WORD
// header size (0), then the items in order: a pop-up is WORD flags (MF_POPUP and its options)
// and its NUL-terminated UTF-16 text, followed by its own items; a command is WORD flags, WORD
// id and its text; a separator is a command with flags, id and text all empty. The last item of
// each level carries MF_END.
//
//   name MENU
//   BEGIN
//       POPUP "&File"
//       BEGIN
//           MENUITEM "E&xit", 100, GRAYED
//           MENUITEM SEPARATOR
//       END
//   END
#include "rcgen.h"

namespace rcgen {
namespace {

constexpr uint16_t kGrayed = 0x01, kInactive = 0x02, kChecked = 0x08, kPopup = 0x10;
constexpr uint16_t kMenuBarBreak = 0x20, kMenuBreak = 0x40, kEnd = 0x80, kHelp = 0x4000;

uint16_t Options(Parser& p) {
    static const std::pair<const char*, uint16_t> kOptions[] = {
        {"GRAYED", kGrayed}, {"INACTIVE", kInactive},         {"CHECKED", kChecked},
        {"HELP", kHelp},     {"MENUBARBREAK", kMenuBarBreak}, {"MENUBREAK", kMenuBreak}};
    uint16_t flags = 0;
    for (;;) {
        p.AcceptPunct(',');
        bool known = false;
        for (const auto& [word, flag] : kOptions) {
            if (p.IsWord(p.Peek(), word)) {
                p.Next();
                flags |= flag;
                known = true;
            }
        }
        if (!known) return flags;
    }
}

// Items up to the END of one level; `last` is where the last item's flags are, for MF_END.
void Items(Parser& p, ByteWriter& w) {
    Token begin = p.Peek();
    p.ExpectBegin("POPUP or MENU");
    size_t last = SIZE_MAX;
    while (!p.AcceptEnd()) {
        const Token& t = p.Peek();
        if (t.kind == TokenKind::End) p.Fail(t, "menu has no END");
        if (p.IsWord(t, "POPUP")) {
            p.Next();
            std::u16string text = p.ExpectString("pop-up text").wide;
            uint16_t flags = Options(p);
            last = w.bytes.size();
            w.Word(kPopup | flags);
            w.Text(text);
            size_t mine = last;
            Items(p, w);
            last = mine;
        } else if (p.IsWord(t, "MENUITEM")) {
            p.Next();
            last = w.bytes.size();
            if (p.IsWord(p.Peek(), "SEPARATOR")) {
                p.Next();
                w.Word(0);
                w.Word(0);
                w.Word(0);
                continue;
            }
            std::u16string text = p.ExpectString("menu item text").wide;
            p.ExpectPunct(',', "MENUITEM");
            Token at = p.Peek();
            uint32_t id = p.Expression();
            if (id > 0xFFFF) p.Fail(at, "menu item id " + std::to_string(id) + " is above 65535");
            w.Word(Options(p));
            w.Word(id);
            w.Text(text);
        } else {
            p.Fail(t, "expected POPUP, MENUITEM or END in a menu");
        }
    }
    if (last == SIZE_MAX) p.Fail(begin, "a menu level has no items");
    w.PatchWord(last, (w.bytes[last] | (w.bytes[last + 1] << 8)) | kEnd);
}

}  // namespace

void RegisterMenus(Parser& parser) {
    parser.Register("MENU", [](Parser& p, const ResourceId& name, const Token& keyword) {
        Resource r = NewResource(p, ResourceId{4, {}}, name, keyword);
        ByteWriter w;
        w.Word(0);
        w.Word(0);
        Items(p, w);
        r.data = std::move(w.bytes);
        p.Add(std::move(r));
    });
}

}  // namespace rcgen
