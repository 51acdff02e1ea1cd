// The delta codec's benchmark program: makes the corpus of page and request pairs, encodes one
// pair as a command (so that it is timed the same way as the outside tools), and times the
// encoder in the process.
//
//   delta_bench corpus DIR        writes NAME.old and NAME.new pairs into DIR
//   delta_bench encode OLD NEW OUT
//   delta_bench inproc OLD NEW    microseconds an encode, median of several rounds; the delta's
//                                 size; checks that it decodes to NEW
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DeltaCodec.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Drawn from by index modulo the count, so adding or reordering words changes every generated
// page.
const char* kWords[] = {"the",    "page",     "news",   "market",  "today",   "report",  "weather",
                        "city",   "council",  "price",  "update",  "search",  "results", "sports",
                        "league", "score",    "travel", "mobile",  "network", "server",  "client",
                        "cache",  "photo",    "video",  "comment", "reader",  "editor",  "world",
                        "local",  "business", "health", "science"};

// An HTML page of about size bytes: nested blocks of links, paragraphs and tables, with
// attribute values that repeat as on real sites.
std::string Page(std::mt19937& random, size_t size) {
    auto word = [&] { return std::string(kWords[random() % (sizeof kWords / sizeof *kWords)]); };
    auto words = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i ? " " : "") + word();
        return text;
    };
    std::string page =
        "<!DOCTYPE html>\n<html><head><title>" + words(4) +
        "</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n</head>\n<body>\n";
    // Blocks are added until the target is reached or passed; the cut below then brings the page
    // to its exact size.
    while (page.size() < size) {
        switch (random() % 4) {
            case 0:
                page += "<div class=\"item item-" + word() + "\"><a href=\"/" + word() + "/" +
                        std::to_string(random() % 100000) + ".html\">" + words(5) + "</a></div>\n";
                break;
            case 1:
                page += "<p>" + words(20 + random() % 40) + ".</p>\n";
                break;
            case 2:
                page += "<table class=\"prices\"><tr><td>" + word() + "</td><td>" +
                        std::to_string(random() % 10000) + "." + std::to_string(random() % 100) +
                        "</td></tr></table>\n";
                break;
            default:
                page += "<img src=\"/img/" + word() + std::to_string(random() % 1000) +
                        ".jpg\" alt=\"" + words(3) + "\" width=\"120\" height=\"90\">\n";
        }
    }
    // 15 is the length of the closing line added next, so the page has exactly size bytes: 2000 is
    // cut to 1985 and filled up again. The cut may fall in the middle of a tag. A size below 15
    // would wrap around.
    page.resize(size - 15);
    return page + "</body></html>\n";
}

// Changes about fraction of the bytes: short runs replaced, inserted or removed at random
// places, as a page that changed its figures, dates and headlines.
std::string Edit(std::mt19937& random, std::string text, double fraction) {
    // The budget is the number of bytes to touch: 2000 bytes at 0.01 give 20. It is at least 1, so
    // an edited page never skips the loop.
    size_t budget = std::max<size_t>(1, static_cast<size_t>(text.size() * fraction));
    while (budget > 0) {
        size_t at = random() % text.size();
        // Runs are 1 to 12 bytes, cut to what is left of the budget, so the subtraction at the end
        // cannot go below zero and the loop comes to an end.
        size_t count = std::min<size_t>(budget, 1 + random() % 12);
        std::string fresh;
        for (size_t i = 0; i < count; ++i) fresh += static_cast<char>('a' + random() % 26);
        // Replacing mostly keeps the length, while inserting and erasing shift all that follows,
        // so the encoder also has to find matches at changed offsets.
        switch (random() % 3) {
            case 0:
                text.replace(at, count, fresh);
                break;
            case 1:
                text.insert(at, fresh);
                break;
            default:
                text.erase(at, count);
        }
        budget -= count;
    }
    return text;
}

// Two blocks of a tenth of the page each trade places.
std::string Move(std::mt19937& random, const std::string& text) {
    // The first block starts early enough to end within the first half and the second lies wholly
    // in the second half, so they cannot overlap. For 2000 bytes the block is 200, a is 0 to 799
    // and b is 1000 to 1799.
    size_t block = text.size() / 10;
    size_t a = random() % (text.size() / 2 - block),
           b = text.size() / 2 + random() % (text.size() / 2 - block);
    // With a = 100 and b = 1200 the pieces are 0-100, 1200-1400, 300-1200, 100-300 and 1400-2000,
    // each end excluded. Every byte is used once, so the length stays the same.
    return text.substr(0, a) + text.substr(b, block) + text.substr(a + block, b - a - block) +
           text.substr(a, block) + text.substr(b + block);
}

std::string Request(std::mt19937& random, int variant) {
    // Two requests differ only in the query number, the page, the session number and the Referer's
    // page, which is one less than variant; the remaining headers are identical, as in successive
    // requests of one browser.
    std::string query =
        "q=" + std::to_string(random() % 100000) + "&page=" + std::to_string(variant);
    return "GET http://www.example.com/search/results?" + query +
           " HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 4.01; "
           "Windows CE; PPC; 240x320)\r\nAccept: text/html, image/gif, image/jpeg, */*\r\n"
           "Accept-Language: en-us\r\nAccept-Encoding: gzip, deflate\r\nCookie: session=" +
           std::to_string(1000000 + random() % 9000000) +
           "; prefs=compact; region=eu\r\nReferer: http://www.example.com/search/results?page=" +
           std::to_string(variant - 1) + "\r\nConnection: Keep-Alive\r\nUA-HV: 0012345678\r\n\r\n";
}

int Corpus(const std::string& dir) {
    // One seeded generator feeds the whole corpus, so a pair added or removed in the middle
    // changes the random ones written after it.
    std::mt19937 random(2026);
    auto pair = [&](const std::string& name, const std::string& a, const std::string& b) {
        WriteFile(dir + "/" + name + ".old", a);
        WriteFile(dir + "/" + name + ".new", b);
    };
    for (size_t size : {2000, 20000, 200000}) {
        std::string tag = std::to_string(size / 1000) + "k";
        // All pairs of a size but the last are derived from this one page, so their deltas differ
        // by the kind of change and not by the text. The unrelated page shares only the words and
        // the markup.
        std::string page = Page(random, size);
        pair("page" + tag + "-identical", page, page);
        pair("page" + tag + "-edit0.1", page, Edit(random, page, 0.001));
        pair("page" + tag + "-edit1", page, Edit(random, page, 0.01));
        pair("page" + tag + "-edit10", page, Edit(random, page, 0.10));
        pair("page" + tag + "-moved", page, Move(random, page));
        pair("page" + tag + "-unrelated", page, Page(random, size));
    }
    pair("request-next", Request(random, 2), Request(random, 3));
    std::string request = Request(random, 5);
    pair("request-same", request, request);
    return 0;
}

// Both commands encode through here, so the delta written to a file and the one timed in the
// process use the same settings. The caller releases the result with std::free; null means that
// there is no delta.
char* Encode(const std::string& a, const std::string& b, uint32_t* length) {
    return DeltaEncode(8, 50, a.data(), static_cast<uint32_t>(a.size()), b.data(),
                       static_cast<uint32_t>(b.size()), length);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "corpus") == 0) return Corpus(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "encode") == 0) {
        std::string a = ReadFile(argv[2]), b = ReadFile(argv[3]);
        uint32_t length = 0;
        char* delta = Encode(a, b, &length);
        if (delta == nullptr) return 1;
        // Built with its length, because a delta is binary and may contain zero bytes.
        WriteFile(argv[4], std::string(delta, length));
        std::free(delta);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "inproc") == 0) {
        std::string a = ReadFile(argv[2]), b = ReadFile(argv[3]);
        std::vector<double> rounds;
        uint32_t length = 0;
        for (int round = 0; round < 5; ++round) {
            // A round repeats the encode until 20000 microseconds have passed and takes the mean,
            // as a single short encode is too brief to time well: at 50 microseconds each it makes
            // about 400. The body runs at least once, so count is never zero in the division.
            int count = 0;
            auto start = std::chrono::steady_clock::now();
            double elapsed = 0;
            do {
                char* delta = Encode(a, b, &length);
                // Freeing is inside the timed span, so the figure covers the release of the delta
                // as well as its making.
                std::free(delta);
                ++count;
                elapsed = std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - start)
                              .count();
            } while (elapsed < 20000);
            rounds.push_back(elapsed / count);
        }
        std::sort(rounds.begin(), rounds.end());
        // The timed loop has freed each of its deltas, so one more is made for the check, outside
        // the measurement.
        char* delta = Encode(a, b, &length);
        uint32_t rebuiltLength = 0;
        char* rebuilt =
            DeltaDecode(a.data(), static_cast<uint32_t>(a.size()), delta, length, &rebuiltLength);
        // The null test has to come first, as a string cannot be built from a null pointer.
        // Freeing a null result afterwards does no harm.
        bool same = rebuilt != nullptr && std::string(rebuilt, rebuiltLength) == b;
        std::free(rebuilt);
        std::free(delta);
        // Index 2 is the middle of the five sorted rounds and has to follow if their number
        // changes. The line holds the time, the delta's size and the verdict, and a mismatch also
        // gives exit status 1.
        std::printf("%.1f %u %s\n", rounds[2], length, same ? "ok" : "MISMATCH");
        return same ? 0 : 1;
    }
    std::fprintf(stderr, "usage: delta_bench corpus DIR | encode OLD NEW OUT | inproc OLD NEW\n");
    return 2;
}
