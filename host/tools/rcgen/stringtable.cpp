// STRINGTABLE: texts by number, kept as the platform keeps them: block n (type 6, name n)
// holds texts 16(n-1) .. 16(n-1)+15, each a WORD count of UTF-16 units and the units, no NUL.
#include <map>

#include "rcgen.h"

namespace rcgen {
namespace {

// Matched through IsWord, so a script may write these in any letter case.
const char* const kMemoryOptions[] = {"DISCARDABLE", "MOVEABLE", "PURE",   "IMPURE",   "PRELOAD",
                                      "LOADONCALL",  "FIXED",    "SHARED", "NONSHARED"};

// Options between a resource's type and its BEGIN, which change nothing here.
bool SkipMemoryOption(Parser& p) {
    for (const char* option : kMemoryOptions) {
        if (p.IsWord(p.Peek(), option)) {
            p.Next();
            return true;
        }
    }
    return false;
}

}  // namespace

// Reads options in any order and number until a pass finds none, so the caller resumes at the
// first token that is not an option. Without a LANGUAGE, *language keeps the value the caller put
// there; with several, the last one wins.
void SkipResourceOptions(Parser& p, uint16_t* language) {
    for (;;) {
        if (SkipMemoryOption(p)) continue;
        if (p.IsWord(p.Peek(), "LANGUAGE")) {
            p.Next();
            uint32_t primary = p.Expression();
            p.ExpectPunct(',', "LANGUAGE primary, sub");
            uint32_t sub = p.Expression();
            // The sub-language sits above the ten bits of the primary one: 9, 1 gives (1 << 10) |
            // 9 = 0x0409.
            if (language != nullptr) *language = static_cast<uint16_t>((sub << 10) | primary);
            continue;
        }
        if (p.IsWord(p.Peek(), "CHARACTERISTICS") || p.IsWord(p.Peek(), "VERSION")) {
            p.Next();
            // Evaluated only to move past the number; the result is dropped.
            p.Expression();
            continue;
        }
        return;
    }
}

Resource NewResource(Parser& p, ResourceId type, const ResourceId& name, const Token& keyword) {
    Resource r;
    r.type = std::move(type);
    r.name = name;
    r.language = p.Language();
    r.where = keyword.where;
    SkipResourceOptions(p, &r.language);
    return r;
}

void ParseStringTable(Parser& p) {
    uint16_t language = p.Language();
    // Changes the local copy, so a LANGUAGE here covers this table and not the statements after
    // it.
    SkipResourceOptions(p, &language);
    p.ExpectBegin("STRINGTABLE");
    while (!p.AcceptEnd()) {
        if (p.Peek().kind == TokenKind::End) p.Fail(p.Peek(), "STRINGTABLE has no END");
        Token at = p.Peek();
        uint32_t id = p.Expression();
        if (id > 0xFFFF) p.Fail(at, "string id " + std::to_string(id) + " is above 65535");
        p.AcceptPunct(',');
        std::u16string text = p.ExpectString("text for string " + std::to_string(id)).wide;
        while (p.Peek().kind == TokenKind::String) text += p.Next().wide;
        if (text.size() > 0xFFFF) p.Fail(at, "string " + std::to_string(id) + " is too long");
        // The same id may appear once per language: language 0x0409 with id 17 is key 0x04090011.
        uint32_t key = (static_cast<uint32_t>(language) << 16) | id;
        // emplace leaves an existing entry alone, so on a duplicate `it` still holds the first
        // definition, whose place the message gives.
        auto [it, added] = p.strings_.emplace(key, std::make_pair(text, at.where));
        if (!added)
            p.Fail(at, "string " + std::to_string(id) + " is already defined at " +
                           it->second.second.Text());
    }
}

// One block can collect texts from several STRINGTABLE statements, so this must run after the last
// of them has been parsed.
void FinishStringTables(Parser& p) {
    // (language, block) -> the sixteen texts
    std::map<std::pair<uint16_t, uint16_t>, std::pair<std::u16string[16], Location>> blocks;
    for (const auto& [key, entry] : p.strings_) {
        uint16_t language = static_cast<uint16_t>(key >> 16);
        uint16_t id = static_cast<uint16_t>(key & 0xFFFF);
        // Id 17 goes to block (17 >> 4) + 1 = 2, slot 17 & 15 = 1.
        auto& block = blocks[{language, static_cast<uint16_t>((id >> 4) + 1)}];
        block.first[id & 15] = entry.first;
        block.second = entry.second;
    }
    for (auto& [key, block] : blocks) {
        Resource r;
        r.type.number = 6;
        r.name.number = key.second;
        r.language = key.first;
        r.where = block.second;
        ByteWriter w;
        // All sixteen slots are written, an unused one as a zero count, because a text is found
        // only by its position in the block.
        for (const std::u16string& text : block.first) {
            w.Word(static_cast<uint32_t>(text.size()));
            for (char16_t c : text) w.Word(c);
        }
        r.data = std::move(w.bytes);
        p.Add(std::move(r));
    }
}

}  // namespace rcgen
