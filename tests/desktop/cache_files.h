// Reading a page cache's folder from the outside, as the tests check it: the records of its
// index file and the body files beside it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace cache_files {

struct IndexRecord {
    unsigned crc = 0, flags = 0, bodySize = 0;
    std::string key;
};

// The records of "index.che" by id; false when the file is missing, its first line is not the
// index's or a record is cut or malformed.
inline bool ReadIndex(const std::filesystem::path& dir, std::map<unsigned, IndexRecord>& out) {
    out.clear();
    std::ifstream in(dir / "index.che", std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string first = "Halvoran-Cache-File-Index-Version-1.0\r\n";
    if (text.compare(0, first.size(), first) != 0) return false;
    size_t at = first.size();
    while (at < text.size()) {
        if (text.size() - at < 28) return false;
        IndexRecord record;
        unsigned id = 0, keyLength = 0;
        if (std::sscanf(text.c_str() + at, "%6u\t%2x\t%2x\t%8u\t%5u\t", &id, &record.crc,
                        &record.flags, &record.bodySize, &keyLength) != 5) {
            return false;
        }
        at += 28;
        if (text.size() - at < keyLength + 2 || text.compare(at + keyLength, 2, "\r\n") != 0)
            return false;
        record.key = text.substr(at, keyLength);
        at += keyLength + 2;
        out[id] = record;
    }
    return true;
}

// Body files by id, with their sizes.
inline std::map<unsigned, uintmax_t> BodyFiles(const std::filesystem::path& dir) {
    std::map<unsigned, uintmax_t> bodies;
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        std::string name = file.path().filename().string();
        unsigned id = 0;
        if (name.size() == 12 && std::sscanf(name.c_str(), "c%7u.htm", &id) == 1)
            bodies[id] = file.file_size();
    }
    return bodies;
}

// Whether every record with a body has its file, of its size, and every body file a record of
// its size.
inline bool IndexAgreesWithBodies(const std::filesystem::path& dir, std::string& why) {
    std::map<unsigned, IndexRecord> records;
    if (!ReadIndex(dir, records)) {
        why = "the index cannot be read";
        return false;
    }
    auto bodies = BodyFiles(dir);
    for (const auto& [id, record] : records) {
        if (record.bodySize == 0) continue;
        auto body = bodies.find(id);
        if (body == bodies.end() || body->second != record.bodySize) {
            why = "page " + std::to_string(id) + " has no whole body";
            return false;
        }
    }
    for (const auto& [id, size] : bodies) {
        auto record = records.find(id);
        if (record == records.end()) {
            why = "body " + std::to_string(id) + " is in no record";
            return false;
        }
        if (record->second.bodySize != size) {
            why = "body " + std::to_string(id) + " is not of its record's size";
            return false;
        }
    }
    return true;
}

}  // namespace cache_files
