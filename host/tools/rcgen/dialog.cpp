// DIALOG and DIALOGEX: dialog templates in the platform's byte layouts (type 5).
//
// DIALOG is a DLGTEMPLATE: DWORD style, DWORD extended style, WORD item count, short x, y, cx,
// cy, then the menu, the window class and the title (each a NUL-terminated UTF-16 text, 0 for
// none, or 0xFFFF and a number), and with DS_SETFONT the point size and the face name. Each
// item starts on a 4-byte boundary: DWORD style, DWORD extended style, short x, y, cx, cy, WORD
// id, class and text (text or 0xFFFF and a number; the six predefined classes are numbers
// 0x80-0x85), and a WORD count of creation data (always 0 here).
//
// DIALOGEX is a DLGTEMPLATEEX: WORD 1, WORD 0xFFFF, DWORD help id, DWORD extended style, DWORD
// style, then as above; its font adds a WORD weight, a BYTE italic flag and a BYTE character
// set; its items are DWORD help id, DWORD extended style, DWORD style, the rectangle, a DWORD
// id, class, text and the WORD count.
//
// Styles: a dialog without STYLE gets WS_POPUP | WS_BORDER | WS_SYSMENU; CAPTION adds
// WS_CAPTION and FONT adds DS_SETFONT. Every control is WS_CHILD | WS_VISIBLE plus the defaults
// of its statement; a style given on the statement is added to them, and "NOT X" takes X away.
#include "rcgen.h"

namespace rcgen {
namespace {

constexpr uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsPopup = 0x80000000;
constexpr uint32_t kWsBorder = 0x00800000, kWsSysMenu = 0x00080000, kWsCaption = 0x00C00000;
constexpr uint32_t kWsTabStop = 0x00010000, kWsGroup = 0x00020000, kWsVScroll = 0x00200000;
constexpr uint32_t kDsSetFont = 0x40;

enum Atom : uint16_t {
    kButton = 0x80,
    kEdit = 0x81,
    kStatic = 0x82,
    kListBox = 0x83,
    kScrollBar = 0x84,
    kComboBox = 0x85
};

// A menu, class or text field: NUL-terminated text, or 0xFFFF and a number.
struct TextOrNumber {
    std::optional<uint16_t> number;
    std::u16string text;
    void Write(ByteWriter& w) const {
        if (number) {
            w.Word(0xFFFF);
            w.Word(*number);
        } else {
            w.Text(text);
        }
    }
};

struct Item {
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int32_t rect[4] = {0, 0, 0, 0};
    uint32_t id = 0;
    TextOrNumber windowClass;
    TextOrNumber text;
};

struct Template {
    bool extended = false;
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    std::optional<uint32_t> style;
    int32_t rect[4] = {0, 0, 0, 0};
    TextOrNumber menu, windowClass;
    std::optional<std::u16string> caption;
    bool hasFont = false;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 1;
    std::u16string face;
    std::vector<Item> items;
};

// What a control statement takes, in the order of its arguments.
struct Statement {
    const char* keyword;
    bool hasText;       // a text (or resource number) before the id
    uint16_t atom;      // its class; 0 for CONTROL, which names one
    uint32_t style;     // the defaults besides WS_CHILD | WS_VISIBLE
    bool sizeOptional;  // ICON: x, y [, cx, cy]
};

const Statement kStatements[] = {
    {"LTEXT", true, kStatic, 0x0 | kWsGroup, false},
    {"CTEXT", true, kStatic, 0x1 | kWsGroup, false},
    {"RTEXT", true, kStatic, 0x2 | kWsGroup, false},
    {"ICON", true, kStatic, 0x3, true},
    {"PUSHBUTTON", true, kButton, 0x0 | kWsTabStop, false},
    {"DEFPUSHBUTTON", true, kButton, 0x1 | kWsTabStop, false},
    {"CHECKBOX", true, kButton, 0x2 | kWsTabStop, false},
    {"AUTOCHECKBOX", true, kButton, 0x3 | kWsTabStop, false},
    {"RADIOBUTTON", true, kButton, 0x4, false},
    {"STATE3", true, kButton, 0x5 | kWsTabStop, false},
    {"AUTO3STATE", true, kButton, 0x6 | kWsTabStop, false},
    {"GROUPBOX", true, kButton, 0x7, false},
    {"AUTORADIOBUTTON", true, kButton, 0x9, false},
    {"PUSHBOX", true, kButton, 0xA | kWsTabStop, false},
    {"EDITTEXT", false, kEdit, kWsBorder | kWsTabStop, false},
    {"COMBOBOX", false, kComboBox, 0x1 | kWsTabStop, false},
    {"LISTBOX", false, kListBox, 0x1 | kWsBorder | kWsVScroll, false},
    {"SCROLLBAR", false, kScrollBar, 0x0, false},
    {"CONTROL", true, 0, 0, false},
};

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// CONTROL's class: the six predefined names become their numbers, as the platform stores them.
TextOrNumber ClassOf(const std::u16string& name) {
    static const std::pair<const char16_t*, uint16_t> kPredefined[] = {
        {u"button", kButton},   {u"edit", kEdit},           {u"static", kStatic},
        {u"listbox", kListBox}, {u"scrollbar", kScrollBar}, {u"combobox", kComboBox}};
    TextOrNumber c;
    for (const auto& [text, atom] : kPredefined) {
        if (Lower(name) == text) {
            c.number = atom;
            return c;
        }
    }
    c.text = name;
    return c;
}

int32_t Coordinate(Parser& p, const char* what) {
    Token at = p.Peek();
    auto v = static_cast<int32_t>(p.Expression());
    if (v < -32768 || v > 32767) p.Fail(at, std::string(what) + " is outside -32768..32767");
    return v;
}

void Rectangle(Parser& p, int32_t (&rect)[4], const char* what) {
    for (int i = 0; i < 4; ++i) {
        if (i > 0) p.ExpectPunct(',', what);
        rect[i] = Coordinate(p, what);
    }
}

// A style expression after the defaults: "A | B" adds, "NOT A" takes away.
uint32_t Style(Parser& p, uint32_t defaults) {
    uint32_t style = defaults;
    do {
        if (p.IsWord(p.Peek(), "NOT")) {
            p.Next();
            style &= ~p.Term();
        } else {
            style |= p.Term();
        }
    } while (p.AcceptPunct('|'));
    return style;
}

// A control's text: quoted text, or a number naming a resource (an icon or bitmap).
TextOrNumber ControlText(Parser& p) {
    TextOrNumber t;
    if (p.Peek().kind == TokenKind::String) {
        t.text = p.Next().wide;
        while (p.Peek().kind == TokenKind::String) t.text += p.Next().wide;
        return t;
    }
    ResourceId id = p.Id("a control's text or resource");
    if (id.number)
        t.number = id.number;
    else
        t.text = id.name;
    return t;
}

void ParseItem(Parser& p, Template& dialog, const Statement& s) {
    Item item;
    if (s.hasText) {
        item.text = ControlText(p);
        p.ExpectPunct(',', s.keyword);
    }
    Token at = p.Peek();
    item.id = p.Expression();
    if (!dialog.extended && item.id > 0xFFFF && item.id != 0xFFFFFFFF)
        p.Fail(at, "control id " + std::to_string(item.id) + " is above 65535");
    if (!dialog.extended) item.id &= 0xFFFF;
    p.ExpectPunct(',', s.keyword);
    uint32_t base = kWsChild | kWsVisible | s.style;
    if (s.atom == 0) {  // CONTROL text, id, class, style, x, y, cx, cy
        if (p.Peek().kind == TokenKind::String)
            item.windowClass = ClassOf(p.Next().wide);
        else
            p.Fail(p.Peek(), "expected the control's class as quoted text");
        p.ExpectPunct(',', "CONTROL");
        item.style = Style(p, base);
        p.ExpectPunct(',', "CONTROL");
        Rectangle(p, item.rect, "CONTROL");
    } else {
        item.windowClass.number = s.atom;
        item.rect[0] = Coordinate(p, s.keyword);
        p.ExpectPunct(',', s.keyword);
        item.rect[1] = Coordinate(p, s.keyword);
        bool sized = !s.sizeOptional;
        if (s.sizeOptional && p.AcceptPunct(',')) sized = true;
        if (sized) {
            if (!s.sizeOptional) p.ExpectPunct(',', s.keyword);
            item.rect[2] = Coordinate(p, s.keyword);
            p.ExpectPunct(',', s.keyword);
            item.rect[3] = Coordinate(p, s.keyword);
        }
        item.style = base;
        if (sized && p.AcceptPunct(',')) {
            // A combo box's kind is its two lowest bits: a given kind replaces the default
            // (simple), as ORing CBS_SIMPLE into CBS_DROPDOWN would make a drop-down list.
            if (s.atom == kComboBox) {
                item.style = Style(p, base & ~0x3u);
                if ((item.style & 0x3) == 0) item.style |= base & 0x3;
            } else {
                item.style = Style(p, base);
            }
        }
    }
    if (p.AcceptPunct(',')) item.exStyle = p.Expression();
    if (dialog.extended && p.AcceptPunct(',')) item.helpId = p.Expression();
    dialog.items.push_back(std::move(item));
}

// STYLE, EXSTYLE, CAPTION, FONT, MENU, CLASS, LANGUAGE, CHARACTERISTICS, VERSION and memory
// options between the rectangle and BEGIN.
void ParseOptions(Parser& p, Template& dialog, uint16_t& language) {
    for (;;) {
        const Token& t = p.Peek();
        if (p.IsWord(t, "STYLE")) {
            p.Next();
            dialog.style = Style(p, 0);
        } else if (p.IsWord(t, "EXSTYLE")) {
            p.Next();
            dialog.exStyle = p.Expression();
        } else if (p.IsWord(t, "CAPTION")) {
            p.Next();
            dialog.caption = p.ExpectString("caption").wide;
        } else if (p.IsWord(t, "FONT")) {
            Token at = p.Next();
            uint32_t size = p.Expression();
            if (size > 0xFFFF) p.Fail(at, "font size is above 65535");
            dialog.pointSize = static_cast<uint16_t>(size);
            p.ExpectPunct(',', "FONT");
            dialog.face = p.ExpectString("font face").wide;
            dialog.hasFont = true;
            if (dialog.extended && p.AcceptPunct(',')) {
                dialog.weight = static_cast<uint16_t>(p.Expression());
                if (p.AcceptPunct(',')) dialog.italic = static_cast<uint8_t>(p.Expression());
                if (p.AcceptPunct(',')) dialog.charset = static_cast<uint8_t>(p.Expression());
            }
        } else if (p.IsWord(t, "MENU")) {
            p.Next();
            ResourceId id = p.Id("menu");
            if (id.number)
                dialog.menu.number = id.number;
            else
                dialog.menu.text = id.name;
        } else if (p.IsWord(t, "CLASS")) {
            p.Next();
            if (p.Peek().kind == TokenKind::String) {
                dialog.windowClass.text = p.Next().wide;
            } else {
                Token at = p.Peek();
                uint32_t atom = p.Expression();
                if (atom > 0xFFFF) p.Fail(at, "class number is above 65535");
                dialog.windowClass.number = static_cast<uint16_t>(atom);
            }
        } else if (p.IsWord(t, "LANGUAGE") || p.IsWord(t, "CHARACTERISTICS") ||
                   p.IsWord(t, "VERSION")) {
            SkipResourceOptions(p, &language);
        } else {
            return;
        }
    }
}

void WriteRect(ByteWriter& w, const int32_t (&rect)[4]) {
    for (int32_t v : rect) w.Word(static_cast<uint16_t>(v));
}

std::vector<uint8_t> Write(Parser& p, const Token& at, const Template& dialog) {
    if (dialog.items.size() > 0xFFFF) p.Fail(at, "a dialog holds at most 65535 controls");
    uint32_t style = dialog.style.value_or(kWsPopup | kWsBorder | kWsSysMenu);
    if (dialog.caption) style |= kWsCaption;
    if (dialog.hasFont) style |= kDsSetFont;
    ByteWriter w;
    if (dialog.extended) {
        w.Word(1);
        w.Word(0xFFFF);
        w.Dword(dialog.helpId);
        w.Dword(dialog.exStyle);
        w.Dword(style);
    } else {
        w.Dword(style);
        w.Dword(dialog.exStyle);
    }
    w.Word(static_cast<uint32_t>(dialog.items.size()));
    WriteRect(w, dialog.rect);
    dialog.menu.Write(w);
    dialog.windowClass.Write(w);
    w.Text(dialog.caption.value_or(u""));
    if (dialog.hasFont) {
        w.Word(dialog.pointSize);
        if (dialog.extended) {
            w.Word(dialog.weight);
            w.bytes.push_back(dialog.italic);
            w.bytes.push_back(dialog.charset);
        }
        w.Text(dialog.face);
    }
    for (const Item& item : dialog.items) {
        w.Align4();
        if (dialog.extended) {
            w.Dword(item.helpId);
            w.Dword(item.exStyle);
            w.Dword(item.style);
            WriteRect(w, item.rect);
            w.Dword(item.id);
        } else {
            w.Dword(item.style);
            w.Dword(item.exStyle);
            WriteRect(w, item.rect);
            w.Word(item.id);
        }
        item.windowClass.Write(w);
        item.text.Write(w);
        w.Word(0);  // no creation data
    }
    return std::move(w.bytes);
}

void ParseDialog(Parser& p, const ResourceId& name, const Token& keyword, bool extended) {
    Template dialog;
    dialog.extended = extended;
    uint16_t language = p.Language();
    SkipResourceOptions(p, &language);
    Rectangle(p, dialog.rect, extended ? "DIALOGEX" : "DIALOG");
    if (extended && p.AcceptPunct(',')) dialog.helpId = p.Expression();
    ParseOptions(p, dialog, language);
    p.ExpectBegin(extended ? "DIALOGEX" : "DIALOG");
    while (!p.AcceptEnd()) {
        const Token& t = p.Peek();
        if (t.kind == TokenKind::End) p.Fail(t, "dialog has no END");
        const Statement* found = nullptr;
        for (const Statement& s : kStatements)
            if (p.IsWord(t, s.keyword)) found = &s;
        if (found == nullptr) p.Fail(t, "unknown control statement");
        p.Next();
        ParseItem(p, dialog, *found);
    }
    Resource r;
    r.type.number = 5;
    r.name = name;
    r.language = language;
    r.where = keyword.where;
    r.data = Write(p, keyword, dialog);
    p.Add(std::move(r));
}

}  // namespace

void RegisterDialogs(Parser& parser) {
    parser.Register("DIALOG", [](Parser& p, const ResourceId& name, const Token& keyword) {
        ParseDialog(p, name, keyword, false);
    });
    parser.Register("DIALOGEX", [](Parser& p, const ResourceId& name, const Token& keyword) {
        ParseDialog(p, name, keyword, true);
    });
}

}  // namespace rcgen
