#include "ProxyList.h"

#include <cctype>

namespace proxylist {
namespace {

constexpr size_t kMaxHost = 128;
constexpr size_t kMaxPort = 32;

// The value of a tag's entry (from after the '=' to the next ';'); false without the entry.
bool EntryValue(const std::string& list, const char* tag, std::string& value) {
    size_t at = list.find(tag);
    if (at == std::string::npos) return false;
    at += std::char_traits<char>::length(tag);
    value = list.substr(at, list.find(';', at) - at);
    return true;
}

}  // namespace

bool Normalise(std::string& list) {
    for (const char* tag : {"ftp=", "gopher=", "http=", "https=", "socks="})
        if (list.find(tag) != std::string::npos) return false;
    list = "ftp=" + list + ";gopher=" + list + ";http=" + list + ";https=" + list;
    return true;
}

int HttpProxy(const std::string& list, std::string& host, std::string& port) {
    size_t at = list.find("http=");
    if (at == std::string::npos) return 1;
    at += 5;
    if (at >= list.size()) return -4;
    size_t colon = list.find(':', at);
    if (colon == std::string::npos || colon - at > kMaxHost) return -4;
    // A host that runs into the next entry is no host.
    if (list.find(';', at) < colon) return -4;
    size_t end = list.find_first_of(";\t", colon + 1);
    if (end == std::string::npos) end = list.size();
    if (end - colon - 1 > kMaxPort) return -4;
    host = list.substr(at, colon - at);
    port = list.substr(colon + 1, end - colon - 1);
    return 0;
}

std::string WithoutHttp(std::string list) {
    Normalise(list);
    // Every http entry goes (a list written by hand may name two): the one merged in later is
    // then the only one, and the browser's proxy is ours.
    for (size_t at = list.find("http="); at != std::string::npos; at = list.find("http=")) {
        size_t end = list.find(';', at);
        if (end != std::string::npos) {
            list.erase(at, end - at + 1);
        } else {
            // The last entry goes with the ';' before it.
            size_t from = at > 0 && list[at - 1] == ';' ? at - 1 : at;
            list.erase(from);
        }
    }
    return list;
}

std::string MergeHttp(std::string list, const std::string& entry, bool sameProxy) {
    if (!list.empty() && list.back() == ';') {
        list += entry;
    } else {
        bool placed = false;
        for (size_t semi = list.find(';'); semi != std::string::npos;
             semi = list.find(';', semi + 1)) {
            if (semi + 1 >= list.size()) break;
            char letter =
                static_cast<char>(std::tolower(static_cast<unsigned char>(list[semi + 1])));
            if (letter > 'g') {
                list.insert(semi + 1, entry + ";");
                placed = true;
                break;
            }
        }
        if (!placed) list += ";" + entry;
    }
    if (!sameProxy || list.find("socks=") != std::string::npos) return list;
    if (list.back() != ';') list += ';';
    std::string ftp, gopher, http;
    if (EntryValue(list, "ftp=", ftp) && EntryValue(list, "gopher=", gopher) &&
        EntryValue(list, "http=", http) && ftp == gopher && gopher == http)
        return http;
    return list;
}

}  // namespace proxylist
