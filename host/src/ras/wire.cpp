// The words of the dial-up daemon's wire, and what a modem's result line says.
#include <cctype>
#include <string>

#include "host/ras.h"

namespace host::ras {
namespace {

// Carries words to and from the daemon's wire form and sorts a modem's result lines into
// ModemResult values. EscapeWord writes one word with no raw space or control character in it, and
// ReadRequest splits a line at single spaces and undoes the escapes, so the two must agree on what
// is escaped and on the lone "%" for an empty word. ReadResultLine stands apart from them and
// tries the one-digit form, then CONNECT with its rate, then a table of fixed phrases. Nothing is
// kept between calls.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A raw space would split the word, ReadRequest refuses raw control characters, and a percent sign
// starts an escape. Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is.
bool NeedsEscape(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '%';
}

// Only text is raised to capitals, so prefix must already be written in them.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::string EscapeWord(std::string_view word) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // An empty word still has to be a word: "%" alone stands for it.
    if (word.empty()) return "%";
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        auto u = static_cast<unsigned char>(c);
        if (NeedsEscape(u)) {
            out += '%';
            // A space (0x20) becomes "%20" and a percent sign (0x25) becomes "%25".
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadRequest(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    if (line.empty()) return false;
    size_t start = 0;
    // The test includes start == line.size() so that a trailing space is noticed: for "a " the
    // second pass starts at 2, finds an empty word and refuses the line. Leading and doubled
    // spaces fail the same way.
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        std::string_view raw = line.substr(start, end - start);
        if (raw.empty()) return false;
        std::string word;
        if (raw != "%") {
            for (size_t i = 0; i < raw.size(); ++i) {
                auto c = static_cast<unsigned char>(raw[i]);
                if (c < 0x20 || c == 0x7F) return false;
                if (c != '%') {
                    word += raw[i];
                    continue;
                }
                // An escape needs two more characters: in "%4" the index i + 2 is 2, which is
                // already the length, so the line is refused.
                if (i + 2 >= raw.size()) return false;
                int high = HexDigit(raw[i + 1]), low = HexDigit(raw[i + 2]);
                if (high < 0 || low < 0) return false;
                // For "%41" this is 4 * 16 + 1 = 65, the letter A.
                word += static_cast<char>(high * 16 + low);
                i += 2;
            }
        }
        words.push_back(std::move(word));
        start = end + 1;
    }
    return true;
}

// The rate is 0 unless the line is a CONNECT that names one.
ModemResult ReadResultLine(std::string_view line, DWORD& rate) {
    rate = 0;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\n' || line.front() == '\r'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty()) return ModemResult::None;
    // The numeric forms of V0.
    if (line.size() == 1 && line[0] >= '0' && line[0] <= '8') {
        // Indexed by the digit itself, so the order matters: "3" gives NoCarrier, while "2" and
        // "5" give None.
        static constexpr ModemResult kNumeric[] = {
            ModemResult::Ok,         ModemResult::Connect, ModemResult::None,
            ModemResult::NoCarrier,  ModemResult::Error,   ModemResult::None,
            ModemResult::NoDialtone, ModemResult::Busy,    ModemResult::NoAnswer};
        return kNumeric[line[0] - '0'];
    }
    if (StartsNoCase(line, "CONNECT")) {
        std::string_view rest = line.substr(7);
        // The word must end here, so "CONNECTED" is not a connection. "CONNECT 9600/ARQ" goes on
        // and gives the rate 9600, and a bare "CONNECT" gives 0.
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '/') return ModemResult::None;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '/')) rest.remove_prefix(1);
        uint64_t value = 0;
        for (char c : rest) {
            if (c < '0' || c > '9') break;
            value = value * 10 + static_cast<uint64_t>(c - '0');
            // Held at the largest DWORD so that the cast below cannot wrap. Testing after each
            // digit also keeps the 64-bit value from overflowing.
            if (value > 0xFFFFFFFFu) {
                value = 0xFFFFFFFFu;
                break;
            }
        }
        rate = static_cast<DWORD>(value);
        return ModemResult::Connect;
    }
    struct Word {
        std::string_view text;
        ModemResult result;
    };
    static constexpr Word kWords[] = {
        {"OK", ModemResult::Ok},
        {"BUSY", ModemResult::Busy},
        {"NO ANSWER", ModemResult::NoAnswer},
        {"NO CARRIER", ModemResult::NoCarrier},
        {"NO DIALTONE", ModemResult::NoDialtone},
        {"NO DIAL TONE", ModemResult::NoDialtone},
        {"ERROR", ModemResult::Error},
    };
    // The equal length turns the prefix test into a match of the whole line, so "OK1" gives None.
    for (const Word& w : kWords)
        if (line.size() == w.text.size() && StartsNoCase(line, w.text)) return w.result;
    return ModemResult::None;
}

}  // namespace host::ras
