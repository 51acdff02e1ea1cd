// Resources whose bytes come from a file or from numbers and strings in the script:
//   name BITMAP "file.bmp"          (type 2: the file without its 14-byte file header)
//   name ICON "file.ico"            (one type 3 resource per image, numbered from 1 across
//                                    the script, and a type 14 group directory named name)
//   name CURSOR "file.cur"          (the same with types 1 and 12)
//   name DLGINIT BEGIN ... END      (type 240: a dialog's initial control data, raw words)
//   name RCDATA "file" | BEGIN ... END   (type 10)
//   name TYPE "file" | BEGIN ... END     (a type of the module's own, by name or number)
// Raw data items: a number is a WORD, with an L suffix a DWORD; "text" is its bytes,
// L"text" its UTF-16 units, neither with a NUL.
#include <fstream>
#include <iterator>

#include "rcgen.h"

namespace rcgen {
namespace {

std::vector<uint8_t> ReadResourceFile(Parser& p, const Token& name) {
    std::string file(name.bytes);
    auto found = p.Files().Find(file, *name.where.file);
    if (!found) p.Fail(name, "cannot find file \"" + file + "\"");
    std::ifstream in(*found, std::ios::binary);
    if (!in) p.Fail(name, "cannot read file \"" + found->string() + "\"");
    p.Files().Depend(*found);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::vector<uint8_t> RawData(Parser& p) {
    ByteWriter w;
    while (!p.AcceptEnd()) {
        const Token& t = p.Peek();
        if (t.kind == TokenKind::End) p.Fail(t, "data has no END");
        if (t.kind == TokenKind::String) {
            Token s = p.Next();
            if (s.wideLiteral) {
                for (char16_t c : s.wide) w.Word(c);
            } else {
                w.bytes.insert(w.bytes.end(), s.bytes.begin(), s.bytes.end());
            }
        } else {
            bool isLong = t.longNumber;
            uint32_t v = p.Expression();
            if (isLong)
                w.Dword(v);
            else
                w.Word(v & 0xFFFF);
        }
        p.AcceptPunct(',');
    }
    return std::move(w.bytes);
}

void FileOrData(Parser& p, const ResourceId& name, const Token& keyword, ResourceId type,
                bool bitmap) {
    Resource r = NewResource(p, std::move(type), name, keyword);
    if (p.Peek().kind == TokenKind::String) {
        Token file = p.Next();
        r.data = ReadResourceFile(p, file);
        if (bitmap) {
            if (r.data.size() < 14 || r.data[0] != 'B' || r.data[1] != 'M')
                p.Fail(file, "\"" + file.bytes + "\" is not a BMP file");
            r.data.erase(r.data.begin(), r.data.begin() + 14);
        }
    } else if (!bitmap && p.AcceptBegin()) {
        r.data = RawData(p);
    } else {
        p.Fail(p.Peek(), bitmap ? "expected a quoted file name after BITMAP"
                                : "expected a quoted file name or BEGIN after the resource type");
    }
    p.Add(std::move(r));
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

// An .ico file: a 6-byte header (0, 1, count) and 16-byte entries (width, height, colours,
// reserved, planes, bits per pixel, size, offset). Each image becomes a type 3 resource; the
// group directory (type 14) keeps the entries with the image's resource number in place of its
// offset. A .cur file has 2 in its header and the hot spot's x and y where an icon's entry has
// planes and bits; each image becomes a type 1 resource that starts with the hot spot, and the
// group (type 12) has 14-byte entries: width, twice the height, planes, bits per pixel (from the
// image's header), the resource's size and its number.
void IconOrCursor(Parser& p, const ResourceId& name, const Token& keyword, bool cursor) {
    const char* what = cursor ? "cursor" : "icon";
    uint16_t language = p.Language();
    SkipResourceOptions(p, &language);
    if (p.Peek().kind != TokenKind::String)
        p.Fail(p.Peek(),
               std::string("expected a quoted file name after ") + (cursor ? "CURSOR" : "ICON"));
    Token file = p.Next();
    std::vector<uint8_t> ico = ReadResourceFile(p, file);
    auto bad = [&](const std::string& why) {
        p.Fail(file,
               "\"" + file.bytes + "\" is not " + (cursor ? "a " : "an ") + what + " file: " + why);
    };
    if (ico.size() < 6 || Le16(ico, 0) != 0 || Le16(ico, 2) != (cursor ? 2 : 1))
        bad(std::string("no ") + what + " header");
    uint16_t count = Le16(ico, 4);
    if (count == 0) bad("no images");
    if (ico.size() < 6 + 16u * count) bad("entries cut short");
    ByteWriter group;
    group.Word(0);
    group.Word(cursor ? 2 : 1);
    group.Word(count);
    for (uint16_t i = 0; i < count; ++i) {
        size_t entry = 6 + 16u * i;
        uint32_t size = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
        if (size == 0 || offset > ico.size() || size > ico.size() - offset)
            bad("image outside the file");
        Resource image;
        image.type.number = cursor ? 1 : 3;
        image.name.number = p.NextIconImageId(keyword);
        image.language = language;
        image.where = keyword.where;
        if (cursor) {
            if (size < 16) bad("image without a header");
            ByteWriter hotSpot;
            hotSpot.Word(Le16(ico, entry + 4));
            hotSpot.Word(Le16(ico, entry + 6));
            image.data = std::move(hotSpot.bytes);
            uint16_t width = ico[entry] == 0 ? 256 : ico[entry];
            uint16_t height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
            group.Word(width);
            group.Word(static_cast<uint16_t>(height * 2));
            group.Word(1);
            group.Word(Le16(ico, offset + 14));
            group.Dword(size + 4);
        } else {
            group.bytes.insert(group.bytes.end(), ico.begin() + entry, ico.begin() + entry + 12);
        }
        image.data.insert(image.data.end(), ico.begin() + offset, ico.begin() + offset + size);
        group.Word(*image.name.number);
        p.Add(std::move(image));
    }
    Resource r;
    r.type.number = cursor ? 12 : 14;
    r.name = name;
    r.language = language;
    r.where = keyword.where;
    r.data = std::move(group.bytes);
    p.Add(std::move(r));
}

}  // namespace

void RegisterFileResources(Parser& parser) {
    parser.Register("ICON", [](Parser& p, const ResourceId& name, const Token& keyword) {
        IconOrCursor(p, name, keyword, false);
    });
    parser.Register("CURSOR", [](Parser& p, const ResourceId& name, const Token& keyword) {
        IconOrCursor(p, name, keyword, true);
    });
    parser.Register("DLGINIT", [](Parser& p, const ResourceId& name, const Token& keyword) {
        Resource r = NewResource(p, ResourceId{240, {}}, name, keyword);
        p.ExpectBegin("DLGINIT");
        r.data = RawData(p);
        p.Add(std::move(r));
    });
    parser.Register("BITMAP", [](Parser& p, const ResourceId& name, const Token& keyword) {
        ResourceId type;
        type.number = 2;
        FileOrData(p, name, keyword, type, true);
    });
    parser.Register("RCDATA", [](Parser& p, const ResourceId& name, const Token& keyword) {
        ResourceId type;
        type.number = 10;
        FileOrData(p, name, keyword, type, false);
    });
    // Any other word, quoted text or number after a name is a type of the module's own.
    parser.Register("*", [](Parser& p, const ResourceId& name, const Token& keyword) {
        ResourceId type;
        if (keyword.kind == TokenKind::Number) {
            if (keyword.number > 0xFFFF) p.Fail(keyword, "resource type above 65535");
            type.number = static_cast<uint16_t>(keyword.number);
        } else if (keyword.kind == TokenKind::String) {
            type.name = keyword.wide;
        } else {
            for (char c : keyword.text)
                type.name.push_back(
                    static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        }
        if (!type.number && type.name.empty()) p.Fail(keyword, "empty resource type");
        FileOrData(p, name, keyword, type, false);
    });
}

}  // namespace rcgen
