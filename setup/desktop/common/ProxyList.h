// Internet Explorer's proxy list ("host:port" for all protocols, or "tag=host:port" entries
// separated by ';'): the text work of reading and rewriting it, without the registry.
#pragma once

#include <string>

namespace proxylist {

// A list without any of the tags "ftp=", "gopher=", "http=", "https=", "socks=" is one proxy
// for all protocols: it becomes "ftp=X;gopher=X;http=X;https=X" and the answer is true.
bool Normalise(std::string& list);

// The HTTP proxy of a normalised list: 0 with host (at most 128 characters) and port (at most
// 32: up to ';', a tab or the end); 1 without an "http=" entry; -4 when it cannot be read
// ("http=" last, no ':', a host or port too long).
int HttpProxy(const std::string& list, std::string& host, std::string& port);

// The list (normalised first) without its "http=" entry.
std::string WithoutHttp(std::string list);

// The "http=" entry put into a list in its place (before the first entry after "g"); with
// sameProxy and no "socks=" entry, a list whose ftp, gopher and http entries are one proxy
// becomes that proxy alone. Nothing is cut.
std::string MergeHttp(std::string list, const std::string& entry, bool sameProxy);

}  // namespace proxylist
