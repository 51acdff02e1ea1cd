// The resource table a module exports, as rcgen writes it and the loader reads it.
//
// A module with a resource script defines one extern "C" object named HostResourceTable (see
// cmake/HostResources.cmake). Every entry's data keeps the byte layout the platform gives it
// (a version block is a VS_VERSIONINFO, a string table block is sixteen counted UTF-16 texts),
// aligned to 4 bytes, so the code reading it sees what it would see on the platform.
#pragma once

#include <cstdint>

#define HOST_RESOURCE_TABLE_SYMBOL "HostResourceTable"
// 'HRES' and the layout's version; the loader ignores a table it does not know.
#define HOST_RESOURCE_TABLE_MAGIC 0x48524501u

struct HostResourceEntry {
    // A type or name given as text (NUL-terminated, compared ignoring case), or nullptr when
    // the number beside it names it.
    const char16_t* typeName;
    const char16_t* name;
    uint16_t typeId;
    uint16_t nameId;
    uint16_t language;
    uint16_t reserved;
    uint32_t size;
    const void* data;
};

struct HostResourceDirectory {
    uint32_t magic;
    uint32_t count;
    const HostResourceEntry* entries;
};
