// rcgen: compiles a resource script into a C++ source that defines the module's resource table.
//
// The script is read in three layers: Preprocessor turns files into tokens (directives,
// #include, #define and #if handled, macros expanded), Parser turns tokens into resources, one
// handler per statement kind, and WriteTableSource writes the resources out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/byte_writer.h"

namespace rcgen {

// Where a token came from, for messages.
struct Location {
    std::shared_ptr<const std::string> file;
    int line = 0;
    std::string Text() const {
        return (file ? *file : std::string("<input>")) + ":" + std::to_string(line);
    }
};

// A mistake in the script: reported as "file:line: error: message" and stops the build.
struct ScriptError : std::runtime_error {
    ScriptError(const Location& where, const std::string& message)
        : std::runtime_error(where.Text() + ": error: " + message) {}
};

enum class TokenKind { Identifier, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;          // identifier spelling, punctuation, or the number as written
    uint32_t number = 0;       // Number
    bool longNumber = false;   // Number with an L suffix (a DWORD in raw data)
    std::string bytes;         // String: the literal's bytes after escapes (8-bit raw data)
    std::u16string wide;       // String: the literal as UTF-16 after escapes
    bool wideLiteral = false;  // L"..."
    Location where;
};

class Preprocessor {
public:
    explicit Preprocessor(std::vector<std::filesystem::path> includeDirs);
    // Reads the whole script; throws ScriptError.
    std::vector<Token> Read(const std::filesystem::path& script);
    // Every file read, for the build's dependency file.
    const std::vector<std::filesystem::path>& Files() const { return files_; }
    // Finds a file named in the script (an #include or a resource file): beside the file that
    // names it, then in the include directories.
    std::optional<std::filesystem::path> Find(const std::string& name,
                                              const std::filesystem::path& from) const;
    void Define(const std::string& name, const std::string& value);
    // A file the output depends on besides the scripts (an image a resource is read from).
    void Depend(const std::filesystem::path& file) { files_.push_back(file); }

private:
    struct Macro {
        std::vector<Token> body;
    };
    void ReadFile(const std::filesystem::path& file, const Location& includedFrom,
                  std::vector<Token>& out);
    void Directive(const std::string& line, const Location& where, std::vector<bool>& active,
                   std::vector<bool>& taken, std::vector<Token>& out);
    void Expand(const Token& token, std::vector<Token>& out, int depth);
    bool Evaluate(std::vector<Token> tokens, const Location& where);

    std::vector<std::filesystem::path> includeDirs_;
    std::vector<std::filesystem::path> files_;
    std::map<std::string, Macro> macros_;
    int includeDepth_ = 0;
};

// Splits one line of text into tokens (no directives). Used for files and for #define bodies.
std::vector<Token> Tokenize(const std::string& text, const Location& where);

// A resource's type or name: a number, or text compared ignoring case.
struct ResourceId {
    std::optional<uint16_t> number;
    std::u16string name;
    bool operator<(const ResourceId& o) const {
        return std::tie(number, name) < std::tie(o.number, o.name);
    }
    bool operator==(const ResourceId& o) const = default;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    Location where;
};

// Little-endian bytes with 32-bit alignment, as the platform's resource layouts are built.
using ByteWriter = host::ByteWriter;

class Parser {
public:
    Parser(std::vector<Token> tokens, Preprocessor& files);
    std::vector<Resource> Parse();

    // Token access for statement handlers.
    const Token& Peek(size_t ahead = 0) const;
    Token Next();
    bool IsWord(const Token& t, const char* word) const;  // identifier, ignoring case
    bool AcceptPunct(char c);
    void ExpectPunct(char c, const char* what);
    bool AcceptBegin();  // BEGIN or {
    void ExpectBegin(const char* what);
    bool AcceptEnd();  // END or }
    Token ExpectString(const std::string& what);
    // A numeric expression: numbers, defined names, + - * / | & ~ NOT and parentheses.
    uint32_t Expression();
    // One operand of an | chain (no | outside parentheses).
    uint32_t Term();
    ResourceId Id(const char* what);
    [[noreturn]] void Fail(const Token& at, const std::string& message) const;

    void Add(Resource resource);
    // The number of the next icon image (type 3), counted from 1 across the script.
    uint16_t NextIconImageId(const Token& at);
    uint16_t Language() const { return language_; }
    Preprocessor& Files() { return files_; }

    // A statement "name KEYWORD ..." after its name has been read.
    using Handler = std::function<void(Parser&, const ResourceId& name, const Token& keyword)>;
    void Register(const std::string& keyword, Handler handler);

private:
    void Statement();
    uint32_t OrExpression();
    uint32_t AndExpression();
    uint32_t AddExpression();
    uint32_t MulExpression();
    uint32_t Unary();

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    Preprocessor& files_;
    uint16_t language_ = 0x0409;
    uint32_t nextIconImage_ = 1;
    std::map<std::string, Handler> handlers_;
    std::vector<Resource> resources_;
    std::map<uint32_t, std::pair<std::u16string, Location>> strings_;  // STRINGTABLE ids
    friend void ParseStringTable(Parser&);
    friend void FinishStringTables(Parser&);
};

// Statement handlers, one per resource kind.
void RegisterVersionInfo(Parser& parser);
void RegisterFileResources(Parser& parser);
void RegisterDialogs(Parser& parser);
void RegisterMenus(Parser& parser);
void RegisterToolbars(Parser& parser);
void ParseStringTable(Parser& parser);
// Memory options, LANGUAGE, CHARACTERISTICS and VERSION between a type and its body; a
// LANGUAGE there is stored in *language when it is given.
void SkipResourceOptions(Parser& parser, uint16_t* language);
void FinishStringTables(Parser& parser);
// A resource of `type` named `name`, in the script's language unless the options after its
// keyword name another (the options are read here).
Resource NewResource(Parser& parser, ResourceId type, const ResourceId& name, const Token& keyword);

// Writes the C++ source defining the table.
std::string WriteTableSource(const std::vector<Resource>& resources, const std::string& script);

// UTF-8 text to UTF-16; throws ScriptError at `where` for bytes that are not UTF-8.
std::u16string FromUtf8(const std::string& text, const Location& where);

}  // namespace rcgen
