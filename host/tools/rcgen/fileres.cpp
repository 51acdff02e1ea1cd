// Resources whose bytes come from a file or from numbers and strings in the script:
//   name BITMAP "file.bmp"          (type 2: the file without its 14-byte file header)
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
    Resource r;
    r.type = std::move(type);
    r.name = name;
    r.language = p.Language();
    r.where = keyword.where;
    SkipResourceOptions(p, &r.language);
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

}  // namespace

void RegisterFileResources(Parser& parser) {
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
