#include <gtest/gtest.h>
#include "host/false_reports.h"

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "DeltaCodec.h"
#include "PageCache.h"
#include "host/clock.h"
#include "page_cache_support.h"
#include "support/device_fixture.h"
#include "support/touch_trap.h"
#include "support/wait.h"

namespace {

using page_cache_support::Big;
using page_cache_support::Crc;
using page_cache_support::Little;
using page_cache_support::Pass;
using page_cache_support::ReadAll;
using page_cache_support::Record;
using page_cache_support::Result;
using page_cache_support::Step;

std::string Request(const std::string& path, const std::string& cookie) {
    return "GET http://www.example.com" + path +
           " HTTP/1.0\r\nHost: www.example.com\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE "
           "4.01; Windows CE; PPC; 240x320)\r\nAccept: text/html, image/gif, image/jpeg, */*\r\n"
           "Accept-Language: en-us\r\nUA-HV: 1\r\nCookie: session=" +
           cookie + "; theme=blue; region=north; visits=12\r\n\r\n";
}

std::string Html(int story, size_t size) {
    std::string body = "<html><head><title>News</title></head><body>\n";
    for (int line = 0; body.size() < size; ++line) {
        body += "<p>Paragraph " + std::to_string(line) + " of story " +
                std::to_string(line % 7 == 3 ? story : 0) + ": the quick brown fox.</p>\n";
    }
    body += "</body></html>\n";
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class PageCacheTest : public testing_support::DeviceTest {
protected:
    std::filesystem::path Dir(const std::string& name) { return Fs("Halvoran/" + name); }

    std::filesystem::path File(const std::string& name, DWORD key) {
        char file[32];
        std::snprintf(file, sizeof file, "%010u.che", key);
        return Dir(name) / file;
    }

    // One whole exchange: the request and its text/html reply pass both caches whole.
    DWORD Exchange(CPageCache& client, CPageCache& server, const std::string& request,
                   const std::string& reply) {
        Result sent = Pass(client, Step::ClientRequest, request);
        EXPECT_TRUE(sent.same);
        Result got = Pass(server, Step::ServerRequest, request);
        EXPECT_TRUE(got.same);
        EXPECT_EQ(got.key, sent.key);
        Result answer = Pass(server, Step::ServerReply, reply, got.key, got.flag);
        EXPECT_TRUE(answer.same);
        Result back = Pass(client, Step::ClientReply, reply, sent.key);
        EXPECT_TRUE(back.same);
        return sent.key;
    }

    // The pages of a cache by its index, and by its files, as key -> file size.
    static std::map<DWORD, DWORD> IndexPages(CPageCache& cache) {
        std::map<DWORD, DWORD> pages;
        PageRef ref;
        for (PageCacheEntry* e = cache.IndexFirst(&ref); e != nullptr; e = cache.IndexNext(&ref)) {
            pages[e->key] = CPageCache::kHeaderBytes + e->requestLength + e->replyLength;
        }
        return pages;
    }
    std::map<DWORD, DWORD> FilePages(const std::string& name) {
        std::map<DWORD, DWORD> pages;
        for (const auto& file : std::filesystem::directory_iterator(Dir(name))) {
            std::string bytes = ReadAll(file.path());
            EXPECT_GE(bytes.size(), 24u) << file.path();
            if (bytes.size() < 24) continue;
            EXPECT_EQ(file.path(), File(name, Little(bytes, 0)));
            EXPECT_EQ(bytes.size(), 24 + Little(bytes, 4) + Little(bytes, 8)) << file.path();
            EXPECT_EQ(Little(bytes, 20), Crc32(bytes.data() + 24, Little(bytes, 4)));
            pages[Little(bytes, 0)] = static_cast<DWORD>(bytes.size());
        }
        return pages;
    }
};

TEST_F(PageCacheTest, ChangedRequestAndReplyTravelAsDeltasAndRebuildByteExact) {
    CPageCache client(u"client");
    CPageCache server(u"server");
    EXPECT_EQ(std::u16string(client.Directory()), u"/Halvoran/client");

    std::string reply1 = Html(1, 6000);
    // Requests go whole until a reply came back for the page.
    for (const char* cookie : {"00000000", "00000001"}) {
        std::string request = Request("/news/index.html", cookie);
        ASSERT_TRUE(Pass(client, Step::ClientRequest, request).same);
        ASSERT_TRUE(Pass(server, Step::ServerRequest, request).same);
    }
    DWORD key = Exchange(client, server, Request("/news/index.html", "00000002"), reply1);
    EXPECT_EQ(key, Crc32("www.example.com/news/index.html", 31));

    // The stored request stays the first one; a changed one goes as a delta against it.
    std::string request2 = Request("/news/index.html", "a81f77c2");
    Result sent = Pass(client, Step::ClientRequest, request2);
    ASSERT_TRUE(sent.text.has_value());
    const std::string& record = *sent.text;
    ASSERT_GE(record.size(), 24u);
    EXPECT_EQ(record.substr(0, 4), "DLTA");
    EXPECT_EQ(Big(record, 4), key);
    EXPECT_EQ(Big(record, 8), 1u);  // the client holds a reply
    EXPECT_EQ(Big(record, 12), Crc(request2));
    EXPECT_EQ(record.size(), Big(record, 16) + 24);
    EXPECT_EQ(record.substr(record.size() - 4), std::string(4, '\0'));
    EXPECT_LT(record.size(), 40u);
    EXPECT_EQ(sent.saved, request2.size() - record.size());
    EXPECT_EQ(sent.ratio, request2.size() / record.size());

    Result rebuilt = Pass(server, Step::ServerRequest, record);
    ASSERT_TRUE(rebuilt.text.has_value());
    EXPECT_EQ(*rebuilt.text, request2);
    EXPECT_EQ(rebuilt.key, key);
    EXPECT_EQ(rebuilt.flag, 1u);

    // The changed page comes back as a delta against the reply both sides hold.
    std::string reply2 = Html(2, 6000);
    ASSERT_NE(reply2, reply1);
    Result answer = Pass(server, Step::ServerReply, reply2, key, rebuilt.flag);
    ASSERT_TRUE(answer.text.has_value());
    const std::string& replyRecord = *answer.text;
    EXPECT_EQ(replyRecord.substr(0, 4), "DLTA");
    EXPECT_EQ(Big(replyRecord, 8), 0u);
    EXPECT_EQ(Big(replyRecord, 12), Crc(reply2));
    EXPECT_EQ(replyRecord.size(), Big(replyRecord, 16) + 24);
    EXPECT_LT(replyRecord.size(), reply2.size() / 4);

    Result page = Pass(client, Step::ClientReply, replyRecord, key);
    ASSERT_TRUE(page.text.has_value());
    EXPECT_EQ(*page.text, reply2);
    EXPECT_EQ(page.saved, reply2.size() - replyRecord.size());
    EXPECT_EQ(page.ratio, reply2.size() / replyRecord.size());

    // A request identical to the stored one goes as a record with an empty delta.
    std::string firstRequest = Request("/news/index.html", "00000000");
    Result same = Pass(client, Step::ClientRequest, firstRequest);
    ASSERT_TRUE(same.text.has_value());
    EXPECT_EQ(same.text->size(), 24u);
    Result again = Pass(server, Step::ServerRequest, *same.text);
    ASSERT_TRUE(again.text.has_value());
    EXPECT_EQ(*again.text, firstRequest);

    // Neither side replaced what it stored first.
    std::string clientFile = ReadAll(File("client", key));
    std::string serverFile = ReadAll(File("server", key));
    for (const std::string* file : {&clientFile, &serverFile}) {
        ASSERT_EQ(file->size(), 24 + firstRequest.size() + reply1.size());
        EXPECT_EQ(Little(*file, 0), key);
        EXPECT_EQ(Little(*file, 4), firstRequest.size());
        EXPECT_EQ(Little(*file, 8), reply1.size());
        EXPECT_EQ(file->substr(24), firstRequest + reply1);
    }
    EXPECT_EQ(Little(clientFile, 12), 1u);  // a reply came back to the client
}

TEST_F(PageCacheTest, NotModifiedBecomesTheMarkerAndBack) {
    CPageCache client(u"client");
    CPageCache server(u"server");
    std::string request = Request("/index.html", "1");
    DWORD key = Exchange(client, server, request, Html(1, 500));

    Result marker =
        Pass(server, Step::ServerReply,
             "HTTP/1.1 304 Not Modified\r\nDate: Tue, 01 Jan 2002 00:00:00 GMT\r\n\r\n", key, 1);
    ASSERT_TRUE(marker.text.has_value());
    EXPECT_EQ(*marker.text, std::string("HV304\0", 6));

    Result reply = Pass(client, Step::ClientReply, *marker.text, key);
    ASSERT_TRUE(reply.text.has_value());
    const std::string full = "HTTP/1.0 304 Not Modified\r\n\r\n";
    EXPECT_EQ(*reply.text, full);
    // What the marker really saved, not a made-up figure.
    EXPECT_EQ(reply.saved, full.size() - 6);
    EXPECT_EQ(reply.ratio, full.size() / 6);
    EXPECT_EQ(Little(ReadAll(File("client", key)), 12), 1u);
}

TEST_F(PageCacheTest, BadRecordsAndShortRepliesAreRefusedWithoutReadingPastThem) {
    CPageCache client(u"client");
    CPageCache server(u"server");
    std::string request = Request("/a.html", "1");
    std::string reply = Html(1, 2000);
    DWORD key = Exchange(client, server, request, reply);

    std::string changed = Request("/a.html", "2");
    uint32_t length = 0;
    char* delta = DeltaEncode(8, 50, request.data(), static_cast<uint32_t>(request.size()),
                              changed.data(), static_cast<uint32_t>(changed.size()), &length);
    ASSERT_NE(delta, nullptr);
    std::string good(delta, length);
    std::free(delta);
    ASSERT_GT(good.size(), 0u);
    // The well-formed record rebuilds; each of these is none.
    ASSERT_EQ(*Pass(server, Step::ServerRequest, Record(key, 1, Crc(changed), good)).text, changed);
    struct Case {
        const char* what;
        std::string record;
    } cases[] = {
        {"only the tag", "DLTA"},
        {"shorter than 24 bytes", Record(key, 1, Crc(changed), "").substr(0, 23)},
        {"delta longer than what came", Record(key, 1, Crc(changed), good, length + 5)},
        {"delta length near 2^32", Record(key, 1, Crc(changed), good, 0xFFFFFFF0u)},
        {"unknown page", Record(key ^ 1, 1, Crc(changed), good)},
        {"wrong CRC", Record(key, 1, Crc(changed) ^ 1, good)},
        {"copy beyond the stored text", Record(key, 1, Crc(changed), "\x7f\xff\x80\x80")},
        {"number of six bytes",
         Record(key, 1, 0, std::string("\x01\x01\x01\x01\x01\x81\x80\x80", 8))},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Pass(server, Step::ServerRequest, c.record).text.has_value()) << c.what;
        EXPECT_FALSE(Pass(client, Step::ClientReply, c.record, key).text.has_value()) << c.what;
    }

    // Replies cut before or inside the status are passed on as they are.
    for (const char* text : {"HTTP/1.0", "HTTP/1.0 ", "HTTP/1.0 30", "H"}) {
        Result r = Pass(server, Step::ServerReply, text, key, 1);
        EXPECT_TRUE(r.same) << text;
        EXPECT_EQ(*r.text, text);
    }
    // A reply that is not text is passed on and not stored.
    std::string image = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a";
    EXPECT_TRUE(Pass(server, Step::ServerReply, image, key, 0).same);
    EXPECT_EQ(ReadAll(File("server", key)).substr(24 + request.size()), reply);
}

TEST_F(PageCacheTest, BeyondOneMebibyteTheOldestPagesGoAndFilesAndIndexAgree) {
    host::UseVirtualClock(1000);
    CPageCache client(u"client");
    CPageCache server(u"server");
    std::vector<DWORD> keys;
    for (int i = 0; i < 14; ++i) {
        keys.push_back(Exchange(client, server, Request("/p" + std::to_string(i) + ".html", "x"),
                                Html(i, 100000)));
        host::AdvanceClock(10);
        ASSERT_LE(client.CachedBytes(), CPageCache::kMaxCacheBytes);
        ASSERT_LE(server.CachedBytes(), CPageCache::kMaxCacheBytes);
    }
    for (const char* name : {"client", "server"}) {
        CPageCache& cache = std::string(name) == "client" ? client : server;
        std::map<DWORD, DWORD> pages = IndexPages(cache);
        EXPECT_EQ(pages, FilePages(name)) << name;
        // Each page is about 100 KB: the first four went, the newest ten stayed.
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(pages.count(keys[i]), i < 4 ? 0u : 1u) << name << " page " << i;
        }
    }

    // A page larger than the bound by itself is passed on, never stored, and evicts nothing.
    std::string big = Request("/big.html", "x");
    DWORD bigKey = Exchange(client, server, big, Html(99, CPageCache::kMaxCacheBytes + 10));
    for (const char* name : {"client", "server"}) {
        CPageCache& cache = std::string(name) == "client" ? client : server;
        EXPECT_FALSE(std::filesystem::exists(File(name, bigKey))) << name;
        EXPECT_EQ(cache.IndexFind(bigKey), nullptr);
        EXPECT_EQ(IndexPages(cache).size(), 10u) << name;
        EXPECT_EQ(IndexPages(cache), FilePages(name)) << name;
    }
}

TEST_F(PageCacheTest, ANewCacheRebuildsItsIndexFromTheFiles) {
    host::UseVirtualClock(5000);
    std::map<DWORD, PageCacheEntry> before;
    std::vector<DWORD> keys;
    {
        CPageCache client(u"client");
        CPageCache server(u"server");
        for (int i = 0; i < 5; ++i) {
            keys.push_back(
                Exchange(client, server, Request("/r" + std::to_string(i), "y"), Html(i, 3000)));
            host::AdvanceClock(100);
        }
        // Page 0 is used again, so it is now the most recent.
        ASSERT_TRUE(Pass(client, Step::ClientRequest, Request("/r0", "y")).text.has_value());
        PageRef ref;
        for (PageCacheEntry* e = client.IndexFirst(&ref); e != nullptr;
             e = client.IndexNext(&ref)) {
            before[e->key] = *e;
        }
    }
    // Files that are no page of the cache are passed over.
    std::filesystem::path dir = Dir("client");
    { std::ofstream(dir / "0000000001.che") << "short"; }
    std::string copy = ReadAll(File("client", keys[1]));
    { std::ofstream(dir / "0000000002.che", std::ios::binary) << copy; }
    { std::ofstream(dir / "notes.txt") << "not a page"; }

    CPageCache client(u"client");
    std::map<DWORD, PageCacheEntry> after;
    PageRef ref;
    for (PageCacheEntry* e = client.IndexFirst(&ref); e != nullptr; e = client.IndexNext(&ref)) {
        after[e->key] = *e;
    }
    ASSERT_EQ(after.size(), before.size());
    // The page files passed over are gone; other files stay.
    EXPECT_FALSE(std::filesystem::exists(dir / "0000000001.che"));
    EXPECT_FALSE(std::filesystem::exists(dir / "0000000002.che"));
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
    DWORD total = 0;
    for (const auto& [key, e] : before) {
        ASSERT_EQ(after.count(key), 1u);
        const PageCacheEntry& r = after[key];
        EXPECT_EQ(r.requestLength, e.requestLength);
        EXPECT_EQ(r.requestCrc, e.requestCrc);
        EXPECT_EQ(r.replyLength, e.replyLength);
        EXPECT_EQ(r.replyOffset, e.replyOffset);
        EXPECT_EQ(r.replyBack, e.replyBack);
        EXPECT_EQ(r.time, e.time);
        total += 24 + e.requestLength + e.replyLength;
    }
    EXPECT_EQ(client.CachedBytes(), total);
    // The list is in order of the stored times: page 1 is the least recently used, page 0 the
    // most recent.
    ASSERT_NE(client.Lru().Head(), nullptr);
    EXPECT_EQ(client.Lru().Head()->key, keys[1]);
    const CLruList::Node* node = client.Lru().Head();
    while (node->next != nullptr) node = node->next;
    EXPECT_EQ(node->key, keys[0]);

    // The rebuilt page still carries deltas: the server side was kept in its files too.
    CPageCache server(u"server");
    std::string changed = Request("/r3", "z");
    Result sent = Pass(client, Step::ClientRequest, changed);
    ASSERT_TRUE(sent.text.has_value());
    ASSERT_EQ(sent.text->substr(0, 4), "DLTA");
    Result rebuilt = Pass(server, Step::ServerRequest, *sent.text);
    ASSERT_TRUE(rebuilt.text.has_value());
    EXPECT_EQ(*rebuilt.text, changed);
}

// Threads of the relay call the cache at once: each exchanges pages of its own while others
// evict. A delta is rebuilt byte-exact or, when its page went meanwhile, gives none.
TEST_F(PageCacheTest, ThreadsShareBothCachesWhileTheyEvict) {
    CPageCache client(u"client");
    CPageCache server(u"server");
    std::vector<std::thread> threads;
    std::atomic<int> rebuilt{0}, wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Three pages come back again and again; every fifth is a large one of its own,
                // so that the caches evict.
                bool large = i % 5 == 4;
                std::string path =
                    "/t" + std::to_string(t) + "/p" + std::to_string(large ? 100 + i : i % 3);
                size_t size = large ? 200000 : 20000;
                HOST_STRING_COPY_FALSE_REPORTS_BEGIN
                // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
                std::string request = Request(path, "a" + std::to_string(i));
                HOST_STRING_COPY_FALSE_REPORTS_END
                Result sent = Pass(client, Step::ClientRequest, request);
                if (!sent.text) continue;
                Result got = Pass(server, Step::ServerRequest, *sent.text);
                if (!got.text) continue;
                if (*got.text != request) ++wrong;
                if (!sent.same) ++rebuilt;
                std::string reply = Html(i, size);
                Result answer = Pass(server, Step::ServerReply, reply, got.key, got.flag);
                if (!answer.text) continue;
                Result page = Pass(client, Step::ClientReply, *answer.text, sent.key);
                if (page.text && *page.text != reply) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(rebuilt.load(), 0);
    for (const char* name : {"client", "server"}) {
        CPageCache& cache = std::string(name) == "client" ? client : server;
        EXPECT_LE(cache.CachedBytes(), CPageCache::kMaxCacheBytes) << name;
        EXPECT_EQ(IndexPages(cache), FilePages(name)) << name;
    }
}

// A reply delta of a large page takes long to make: the cache's other callers do not wait for
// it. The new reply's last page is held back, so the encode stops when it reaches it.
TEST_F(PageCacheTest, OtherCallersPassWhileAReplyDeltaIsMade) {
    if (!testing_support::TouchTrap::Available()) GTEST_SKIP() << "no userfaultfd here";
    CPageCache server(u"server");
    std::string request = Request("/slow.html", "s");
    Result got = Pass(server, Step::ServerRequest, request);
    ASSERT_TRUE(Pass(server, Step::ServerReply, Html(1, 30000), got.key).same);
    const std::string changed = Html(2, 30000);
    testing_support::TouchTrap reply(changed);
    ASSERT_TRUE(reply.Armed());

    std::optional<std::string> record;
    std::thread encoder([&] {
        DWORD length = static_cast<DWORD>(reply.Size());
        char* out = server.ServerReply(reply.Data(), &length, got.key, 1);
        if (out != nullptr && out != reply.Data()) {
            record.emplace(out, length);
            std::free(out);
        }
    });
    bool touched = reply.WaitForTouch(20000);
    std::atomic<bool> passed{false};
    std::thread other([&] {
        Pass(server, Step::ServerRequest, Request("/other.html", "o"));
        passed = true;
    });
    // Only a cache that holds its lock through the encode keeps the other caller waiting here.
    bool passedMeanwhile = touched && testing_support::WaitFor([&] { return passed.load(); });
    reply.Release();
    other.join();
    encoder.join();
    ASSERT_TRUE(touched);
    EXPECT_TRUE(passedMeanwhile);
    // The delta made meanwhile is whole.
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->substr(0, 4), "DLTA");
    EXPECT_EQ(Big(*record, 12), Crc(changed));
}

TEST_F(PageCacheTest, PageKeysFollowTheUrlKeyRule) {
    struct Case {
        std::string request;
        std::string key;
    } cases[] = {
        {"GET http://h.example/a/b.html HTTP/1.0\r\n\r\n", "h.example/a/b.html"},
        {"GET http://h.example/s?q=1&r=2 HTTP/1.0\r\n\r\n", "h.example/s?q=1&r=2"},
        {"GET http://h.example/s?obj=12 HTTP/1.0\r\n\r\n", "h.example/s"},
        {"GET http://h.example/x HTTP/1.0\r\nHost: h.example\r\n\r\n", "h.example/x"},
        // A relative URL takes the host from the header.
        {"GET /dir/page HTTP/1.0\r\nHost: h.example\r\n\r\n", "h.example/ir/page"},
        {"GET http://h.example/x HTTP/1.0\r\nhost: other\r\n\r\n", "other/h.example/x"},
        {"GET", ""},
        {"GET /", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPageCache::PageKey(c.request.data(), static_cast<DWORD>(c.request.size())),
                  Crc32(c.key.data(), static_cast<int>(c.key.size())))
            << c.request;
    }
}

}  // namespace
