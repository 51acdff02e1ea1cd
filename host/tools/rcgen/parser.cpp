// Tokens to resources: the statement loop, numeric expressions and names.
#include <algorithm>
#include <cctype>

#include "rcgen.h"

namespace rcgen {
namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can have.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// String and end tokens are described by kind because their text field is not filled in.
std::string Describe(const Token& t) {
    switch (t.kind) {
        case TokenKind::End:
            return "end of script";
        case TokenKind::String:
            return "string";
        default:
            return "'" + t.text + "'";
    }
}

// Resource kinds the platform has that scripts may hold later; named here so that a script
// using one stops with a clear message rather than being read as a custom type.
const char* const kNotYetSupported[] = {"MENU",         "MENUEX",     "ICON", "CURSOR",
                                        "ACCELERATORS", "DLGINIT",    "FONT", "MESSAGETABLE",
                                        "HTML",         "TEXTINCLUDE"};

}  // namespace

// Adds an End token after the script's own, so there is always a token to look at. It takes the
// location of the last real token, which makes an error at the end of the script point to the last
// line that held something.
Parser::Parser(std::vector<Token> tokens, Preprocessor& files)
    : tokens_(std::move(tokens)), files_(files) {
    Token end;
    end.kind = TokenKind::End;
    end.where = tokens_.empty() ? Location{} : tokens_.back().where;
    tokens_.push_back(end);
}

// Keywords are stored in upper case, as Statement looks them up, and a later registration replaces
// an earlier one.
void Parser::Register(const std::string& keyword, Handler handler) {
    handlers_[Upper(keyword)] = std::move(handler);
}

std::vector<Resource> Parser::Parse() {
    // These must be registered before the real handlers below, which then replace the ones that
    // are supported. MENU is in the list, for example, and RegisterMenus overrides it; in the
    // other order every menu would be refused.
    for (const char* keyword : kNotYetSupported) {
        Register(keyword, [](Parser& p, const ResourceId&, const Token& k) {
            p.Fail(k, Upper(k.text) + " resources are not supported yet");
        });
    }
    RegisterVersionInfo(*this);
    RegisterFileResources(*this);
    RegisterDialogs(*this);
    RegisterMenus(*this);
    RegisterToolbars(*this);
    while (Peek().kind != TokenKind::End) Statement();
    FinishStringTables(*this);
    // Moves the list out, so a parser can give its resources only once.
    return std::move(resources_);
}

// STRINGTABLE and LANGUAGE are tested first because no name precedes them; every other statement
// starts with a name followed by its type.
void Parser::Statement() {
    const Token& first = Peek();
    if (IsWord(first, "STRINGTABLE")) {
        Next();
        ParseStringTable(*this);
        return;
    }
    if (IsWord(first, "LANGUAGE")) {
        Next();
        uint32_t primary = Expression();
        ExpectPunct(',', "LANGUAGE primary, sub");
        uint32_t sub = Expression();
        // The platform's language id has the sublanguage from bit 10 up and the primary language
        // below it: LANG_ENGLISH 0x09 with SUBLANG_ENGLISH_US 0x01 gives 0x409. It is kept for the
        // statements that follow.
        language_ = static_cast<uint16_t>((sub << 10) | primary);
        return;
    }
    ResourceId name = Id("a resource name or STRINGTABLE");
    Token keyword = Next();
    if (keyword.kind == TokenKind::Identifier) {
        auto h = handlers_.find(Upper(keyword.text));
        if (h != handlers_.end()) {
            h->second(*this, name, keyword);
            return;
        }
    }
    if (keyword.kind == TokenKind::Identifier || keyword.kind == TokenKind::String ||
        keyword.kind == TokenKind::Number) {
        // at() throws if nothing is registered under "*", so that handler has to be in place
        // before the first statement is parsed.
        handlers_.at("*")(*this, name, keyword);  // a type of the module's own
        return;
    }
    Fail(keyword, "expected a resource type after the name, found " + Describe(keyword));
}

// Looking past the end gives the End token, so callers may look ahead without checking how many
// tokens remain.
const Token& Parser::Peek(size_t ahead) const {
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
}

// Does not move past End, so calling it again there returns End each time. The token is returned
// as a copy.
Token Parser::Next() {
    Token t = Peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
}

// Only the token is raised to upper case, so the word passed in must already be in capitals.
bool Parser::IsWord(const Token& t, const char* word) const {
    return t.kind == TokenKind::Identifier && Upper(t.text) == word;
}

bool Parser::AcceptPunct(char c) {
    if (Peek().kind == TokenKind::Punct && Peek().text[0] == c) {
        Next();
        return true;
    }
    return false;
}

void Parser::ExpectPunct(char c, const char* what) {
    if (!AcceptPunct(c))
        Fail(Peek(),
             std::string("expected '") + c + "' in " + what + ", found " + Describe(Peek()));
}

// BEGIN and '{' are interchangeable, and AcceptEnd does not check which one opened the block.
bool Parser::AcceptBegin() {
    if (IsWord(Peek(), "BEGIN")) {
        Next();
        return true;
    }
    return AcceptPunct('{');
}

void Parser::ExpectBegin(const char* what) {
    if (!AcceptBegin())
        Fail(Peek(), std::string("expected BEGIN after ") + what + ", found " + Describe(Peek()));
}

bool Parser::AcceptEnd() {
    if (IsWord(Peek(), "END")) {
        Next();
        return true;
    }
    return AcceptPunct('}');
}

Token Parser::ExpectString(const std::string& what) {
    if (Peek().kind != TokenKind::String)
        Fail(Peek(), "expected a quoted " + what + ", found " + Describe(Peek()));
    return Next();
}

// Does not return. Callers rely on that: Unary, for one, ends in a call to it with no value to
// return.
void Parser::Fail(const Token& at, const std::string& message) const {
    throw ScriptError(at.where, message);
}

// rc's NOT clears bits in an | chain: "A | NOT B" is A without B.
uint32_t Parser::Expression() {
    // Each level calls the one that binds tighter: |, then &, then + and -, then * and /, then the
    // unary operators. Arithmetic is unsigned 32-bit and wraps.
    return OrExpression();
}

// Stops before a '|', leaving that operator for the caller to handle.
uint32_t Parser::Term() {
    return AndExpression();
}

uint32_t Parser::OrExpression() {
    uint32_t value = AndExpression();
    while (Peek().kind == TokenKind::Punct && Peek().text == "|") {
        Next();
        if (IsWord(Peek(), "NOT")) {
            Next();
            // Removes the operand's bits from what has been gathered so far: in "7 | NOT 2" the
            // value 7 is masked with ~2 and leaves 5.
            value &= ~AndExpression();
        } else {
            value |= AndExpression();
        }
    }
    return value;
}

uint32_t Parser::AndExpression() {
    uint32_t value = AddExpression();
    while (AcceptPunct('&')) value &= AddExpression();
    return value;
}

uint32_t Parser::AddExpression() {
    uint32_t value = MulExpression();
    for (;;) {
        if (AcceptPunct('+'))
            value += MulExpression();
        else if (AcceptPunct('-'))
            value -= MulExpression();
        else
            return value;
    }
}

uint32_t Parser::MulExpression() {
    uint32_t value = Unary();
    for (;;) {
        if (AcceptPunct('*')) {
            value *= Unary();
        } else if (Peek().kind == TokenKind::Punct && Peek().text == "/") {
            // The slash is kept so that a division by zero is reported at the operator.
            Token at = Next();
            uint32_t d = Unary();
            if (d == 0) Fail(at, "division by zero");
            value /= d;
        } else {
            return value;
        }
    }
}

uint32_t Parser::Unary() {
    // Wraps instead of going negative: IDC_STATIC, defined as "-1", becomes 0xFFFFFFFF.
    if (AcceptPunct('-')) return 0u - Unary();
    if (AcceptPunct('+')) return Unary();
    if (AcceptPunct('~')) return ~Unary();
    if (AcceptPunct('!')) return Unary() == 0 ? 1u : 0u;
    if (IsWord(Peek(), "NOT")) {
        Next();
        return ~Unary();
    }
    if (AcceptPunct('(')) {
        uint32_t value = OrExpression();
        ExpectPunct(')', "an expression");
        return value;
    }
    const Token& t = Peek();
    if (t.kind == TokenKind::Number) return Next().number;
    // Macros are expanded before parsing, so a name that gets this far has no definition. In an
    // #if, Evaluate has already turned such names into 0.
    if (t.kind == TokenKind::Identifier) Fail(t, "'" + t.text + "' is not defined");
    Fail(t, "expected a number, found " + Describe(t));
}

// Takes a quoted string or a bare word as a name and anything else as a numeric expression. NOT is
// excluded from the words because it begins an expression.
ResourceId Parser::Id(const char* what) {
    const Token& t = Peek();
    ResourceId id;
    if (t.kind == TokenKind::String) {
        id.name = Next().wide;
    } else if (t.kind == TokenKind::Identifier && !IsWord(t, "NOT")) {
        // An undefined name is a resource named by text, which the platform keeps upper-case.
        for (char c : Upper(Next().text)) id.name.push_back(static_cast<char16_t>(c));
    } else {
        Token at = t;
        uint32_t value = Expression();
        // A negative number has wrapped to a large one by now and is refused here too.
        if (value > 0xFFFF)
            Fail(at, std::string(what) + " " + std::to_string(value) + " is above 65535");
        id.number = static_cast<uint16_t>(value);
        return id;
    }
    if (id.name.empty()) Fail(t, std::string("empty ") + what);
    // "#12" names resource 12, as the look-up functions read it.
    if (id.name[0] == u'#' && id.name.size() > 1 &&
        std::all_of(id.name.begin() + 1, id.name.end(),
                    [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        uint32_t value = 0;
        // Stops as soon as the value passes 65535, so a long run of digits cannot overflow:
        // "#70000" goes 7, 70, 700, 7000, 70000 and is then refused.
        for (size_t i = 1; i < id.name.size() && value <= 0xFFFF; ++i)
            value = value * 10 + (id.name[i] - u'0');
        if (value > 0xFFFF) Fail(t, std::string(what) + " is above 65535");
        id.number = static_cast<uint16_t>(value);
        id.name.clear();
    }
    return id;
}

// One counter serves the whole script, so no two images share an id. Id 65535 is still handed out;
// the call after it fails.
uint16_t Parser::NextIconImageId(const Token& at) {
    if (nextIconImage_ > 0xFFFF) Fail(at, "more than 65535 icon images");
    return static_cast<uint16_t>(nextIconImage_++);
}

// The same type and name may appear once per language. The error is placed at the second
// definition and names the location of the first.
void Parser::Add(Resource resource) {
    for (const Resource& r : resources_) {
        if (r.type == resource.type && r.name == resource.name && r.language == resource.language)
            throw ScriptError(
                resource.where,
                "a resource of this type and name is already defined at " + r.where.Text());
    }
    resources_.push_back(std::move(resource));
}

}  // namespace rcgen
