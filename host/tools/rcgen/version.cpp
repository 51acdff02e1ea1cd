// VERSIONINFO: the version block in the platform's VS_VERSIONINFO layout. Every node is
//   WORD wLength (the node with its children, without padding after it), WORD wValueLength,
//   WORD wType (1 text, 0 binary), UTF-16 key with NUL, padding to 4 bytes, the value,
//   padding to 4 bytes, the children.
// The root's value is VS_FIXEDFILEINFO (52 bytes, at byte 40 behind the key "VS_VERSION_INFO").
#include <algorithm>

#include "rcgen.h"

namespace rcgen {
namespace {

// Indexes into the fixed value, in the order the fields are written: 13 DWORDs make the 52 bytes
// given as the root's value length. Reordering or adding an entry changes the output layout.
enum Fixed {
    kSignature,
    kStrucVersion,
    kFileVersionMS,
    kFileVersionLS,
    kProductVersionMS,
    kProductVersionLS,
    kFlagsMask,
    kFlags,
    kOS,
    kType,
    kSubtype,
    kDateMS,
    kDateLS,
    kFixedCount
};

// Starts a node and returns its offset, which the caller hands to Close once the value and
// children are written.
size_t Header(ByteWriter& w, const std::u16string& key, uint32_t valueLength, uint32_t type) {
    // Aligning before taking `start` leaves the padding after the previous sibling out of that
    // sibling's length, which is already patched, while the enclosing node still counts it.
    w.Align4();
    size_t start = w.bytes.size();
    w.Word(0);  // patched by Close
    w.Word(valueLength);
    w.Word(type);
    w.Text(key);
    w.Align4();
    return start;
}

// Measures from `start` to the current end of the buffer, so it must run after the node's last
// child and before the next sibling is begun.
void Close(Parser& p, const Token& at, ByteWriter& w, size_t start) {
    size_t length = w.bytes.size() - start;
    if (length > 0xFFFF) p.Fail(at, "version block is larger than 65535 bytes");
    w.PatchWord(start, static_cast<uint32_t>(length));
}

// a,b,c,d as two DWORDs: a.b in the most significant, c.d in the least.
void VersionNumbers(Parser& p, uint32_t& ms, uint32_t& ls) {
    // Parts left out stay 0: "4,2" gives ms 0x00040002 and ls 0.
    uint32_t part[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !p.AcceptPunct(',')) break;
        Token at = p.Peek();
        part[i] = p.Expression();
        if (part[i] > 0xFFFF)
            p.Fail(at, "version number part " + std::to_string(part[i]) + " is above 65535");
    }
    ms = (part[0] << 16) | part[1];
    ls = (part[2] << 16) | part[3];
}

// All items are collected before anything is written, since the header in front of the value needs
// its type and length.
void Value(Parser& p, ByteWriter& w) {
    Token at = p.Peek();
    std::u16string key = p.ExpectString("VALUE name").wide;
    std::vector<Token> items;
    while (p.AcceptPunct(',')) {
        if (p.Peek().kind == TokenKind::String) {
            items.push_back(p.Next());
            continue;
        }
        // The copy keeps the first token's L suffix, which decides the item's width, while its
        // number becomes the result of the whole expression.
        Token number = p.Peek();
        number.number = p.Expression();
        items.push_back(number);
    }
    // Also true for an empty list, so a VALUE with no items is written as empty text.
    bool text = std::all_of(items.begin(), items.end(),
                            [](const Token& t) { return t.kind == TokenKind::String; });
    if (text) {
        std::u16string value;
        for (const Token& t : items) value += t.wide;
        while (!value.empty() && value.back() == 0)
            value.pop_back();  // "4.2\0" is written with one NUL
        // For text the length counts UTF-16 units with the closing NUL, not bytes: "4.2" gives 4.
        size_t start = Header(w, key, static_cast<uint32_t>(value.size() + 1), 1);
        w.Text(value);
        Close(p, at, w, start);
        return;
    }
    if (std::any_of(items.begin(), items.end(),
                    [](const Token& t) { return t.kind == TokenKind::String; }))
        p.Fail(at, "VALUE mixes text and numbers");
    // For binary data the length is in bytes: two numbers without L, such as 0x409, 1200, give 4.
    uint32_t bytes = 0;
    for (const Token& t : items) bytes += t.longNumber ? 4 : 2;
    size_t start = Header(w, key, bytes, 0);
    for (const Token& t : items) {
        if (t.longNumber)
            w.Dword(t.number);
        else
            w.Word(t.number & 0xFFFF);
    }
    Close(p, at, w, start);
}

// Expects the opening BEGIN to be consumed already and consumes the matching END itself. Each
// BLOCK recurses into the same writer, so inner nodes are closed before the node around them.
void Children(Parser& p, ByteWriter& w) {
    while (!p.AcceptEnd()) {
        const Token& t = p.Peek();
        if (p.IsWord(t, "BLOCK")) {
            Token at = p.Next();
            std::u16string key = p.ExpectString("BLOCK name").wide;
            p.ExpectBegin("BLOCK");
            size_t start = Header(w, key, 0, 1);
            Children(p, w);
            Close(p, at, w, start);
        } else if (p.IsWord(t, "VALUE")) {
            p.Next();
            Value(p, w);
        } else if (t.kind == TokenKind::End) {
            p.Fail(t, "VERSIONINFO has no END");
        } else {
            p.Fail(t, "expected BLOCK, VALUE or END in VERSIONINFO, found '" + t.text + "'");
        }
    }
}

}  // namespace

void RegisterVersionInfo(Parser& parser) {
    parser.Register("VERSIONINFO", [](Parser& p, const ResourceId& name, const Token& keyword) {
        uint32_t fixed[kFixedCount] = {};
        fixed[kSignature] = 0xFEEF04BD;
        fixed[kStrucVersion] = 0x00010000;
        // Kept apart from NewResource because options may stand between the FILE... statements, so
        // the language is final only when the loop reaches BEGIN.
        uint16_t language = p.Language();
        for (;;) {
            const Token& t = p.Peek();
            int field = p.IsWord(t, "FILEFLAGSMASK") ? kFlagsMask
                        : p.IsWord(t, "FILEFLAGS")   ? kFlags
                        : p.IsWord(t, "FILEOS")      ? kOS
                        : p.IsWord(t, "FILETYPE")    ? kType
                        : p.IsWord(t, "FILESUBTYPE") ? kSubtype
                                                     : -1;
            if (field >= 0) {
                p.Next();
                fixed[field] = p.Expression();
            } else if (p.IsWord(t, "FILEVERSION")) {
                p.Next();
                VersionNumbers(p, fixed[kFileVersionMS], fixed[kFileVersionLS]);
            } else if (p.IsWord(t, "PRODUCTVERSION")) {
                p.Next();
                VersionNumbers(p, fixed[kProductVersionMS], fixed[kProductVersionLS]);
            } else if (p.IsWord(t, "BEGIN") || (t.kind == TokenKind::Punct && t.text == "{")) {
                break;
            } else {
                // SkipResourceOptions does not report whether it read anything, so the current
                // token's address is compared before and after. If it has not moved, the word is
                // unknown here; without this check the loop would never end.
                const Token* before = &p.Peek();
                SkipResourceOptions(p, &language);
                if (&p.Peek() != before) continue;
                p.Fail(p.Peek(),
                       "expected FILEVERSION, PRODUCTVERSION, FILEFLAGSMASK, FILEFLAGS, FILEOS, "
                       "FILETYPE, FILESUBTYPE or BEGIN in VERSIONINFO, found '" +
                           p.Peek().text + "'");
            }
        }
        // The loop only peeked at BEGIN; it is consumed here, as Children requires.
        p.ExpectBegin("VERSIONINFO");
        ByteWriter w;
        // Three WORDs and the 16 units of the key with its NUL take 6 + 32 = 38 bytes, which
        // Header pads to 40.
        size_t start = Header(w, u"VS_VERSION_INFO", 52, 0);
        for (uint32_t v : fixed) w.Dword(v);
        Children(p, w);
        // The root is closed last, so its length spans the whole resource.
        Close(p, keyword, w, start);

        Resource r;
        r.type.number = 16;
        r.name = name;
        r.language = language;
        r.data = std::move(w.bytes);
        r.where = keyword.where;
        p.Add(std::move(r));
    });
}

}  // namespace rcgen
