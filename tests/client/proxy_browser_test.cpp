// The local proxy with a real browser: headless Chromium loads a page of several objects from
// an origin started by the test, every request going through the proxy in the test's process.
#include <gtest/gtest.h>

#include <map>

#include "proxy_support.h"

namespace {

using namespace proxy_test;

constexpr const char* kChromium = "/usr/bin/chromium";

// A 1x1 GIF; each image gets a different trailing comment byte so no two files are equal.
std::string Gif(char tag) {
    static const unsigned char bytes[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
        0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
        0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x21, 0xFE, 0x01, 0x00, 0x00, 0x3B};
    std::string gif(reinterpret_cast<const char*>(bytes), sizeof bytes);
    gif[gif.size() - 3] = tag;  // the comment extension's one byte
    return gif;
}

// The origin's log split into requests (each header block ends in an empty line): the path
// of each request line -> its whole block.
std::multimap<std::string, std::string> Requests(const std::string& log) {
    std::multimap<std::string, std::string> requests;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find("\n\n", at);
        end = end == std::string::npos ? log.size() : end + 2;
        const std::string block = log.substr(at, end - at);
        const size_t from = block.find(' ') + 1;
        requests.emplace(block.substr(from, block.find(' ', from) - from), block);
        at = end;
    }
    return requests;
}

TEST_F(ProxyTest, ChromiumLoadsAPageOfSeveralObjectsThroughTheProxy) {
    if (!std::filesystem::exists(kChromium))
        GTEST_SKIP() << kChromium << " is not installed (Debian package chromium)";

    // The stylesheet colours the marker; the script, which runs after the stylesheet has
    // loaded, writes that colour into the marker, and the images' sizes once they have loaded.
    std::ofstream(www_ / "index.html")
        << "<!DOCTYPE html><html><head><title>t</title>"
           "<link rel=\"stylesheet\" href=\"/style.css\"></head><body>"
           "<img src=\"/a.gif\"><img src=\"/b.gif\"><img src=\"/c.gif\">"
           "<p id=\"marker\">not run</p><p id=\"images\">not loaded</p>"
           "<script src=\"/page.js\"></script></body></html>";
    std::ofstream(www_ / "style.css") << "#marker { color: rgb(1, 2, 3); }\n";
    std::ofstream(www_ / "page.js")
        << "var m = document.getElementById('marker');\n"
           "m.textContent = 'script ran in ' + getComputedStyle(m).color;\n"
           "window.addEventListener('load', function () {\n"
           "  var n = 0;\n"
           "  for (var i = 0; i < document.images.length; ++i)\n"
           "    if (document.images[i].naturalWidth === 1) ++n;\n"
           "  document.getElementById('images').textContent = n + ' images loaded';\n"
           "});\n";
    const char tags[] = {'a', 'b', 'c'};
    for (const char tag : tags)
        std::ofstream(www_ / (std::string(1, tag) + ".gif"), std::ios::binary) << Gif(tag);
    StartProxy();

    const auto profile = Device() / "chromium-profile";
    std::filesystem::create_directories(profile);
    // timeout(1) runs Chromium in a process group of its own and kills all of it at the limit;
    // the second limit only guards against timeout itself hanging.
    const auto run = testing_support::RunProcess(
        {"timeout", "-s", "KILL", "60", kChromium, "--headless", "--no-sandbox", "--disable-gpu",
         "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile.string(),
         "--proxy-server=127.0.0.1:" + std::to_string(port_),
         // Without this rule Chromium sends loopback addresses past the proxy.
         "--proxy-bypass-list=<-loopback>", "--dump-dom", Url(http1_, "/index.html")},
        75000);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("script ran in rgb(1, 2, 3)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3 images loaded"), std::string::npos) << run.out;

    // Every object was asked for once, and every request reached the origin with the device
    // line, so none went past the proxy.
    const std::string log = ReadFile(www_ / "requests.log");
    const auto requests = Requests(log);
    for (const char* path :
         {"/index.html", "/style.css", "/page.js", "/a.gif", "/b.gif", "/c.gif"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(requests.count(path), 1u) << log;
    }
    for (const auto& [path, request] : requests) {
        SCOPED_TRACE(path);
        EXPECT_NE(request.find("\r\nUA-HV: 5002007\n"), std::string::npos) << request;
    }
    EXPECT_TRUE(RelaysDrain());
}

}  // namespace
