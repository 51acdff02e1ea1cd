// What the event, mutex and semaphore calls need of an object, local or named.
#pragma once

#include "kernel/object.h"

namespace host {

class EventLike : public KernelObject {
public:
    bool Waitable() const override { return true; }
    virtual bool Set() = 0;
    virtual bool Reset() = 0;
    virtual bool Pulse() = 0;
};

class MutexLike : public KernelObject {
public:
    bool Waitable() const override { return true; }
    // False (with ERROR_NOT_OWNER) when the calling thread does not own it.
    virtual bool Release() = 0;
};

class SemaphoreLike : public KernelObject {
public:
    bool Waitable() const override { return true; }
    // False (with ERROR_TOO_MANY_POSTS) when the count would pass the maximum.
    virtual bool Release(LONG count, LONG* previous) = 0;
};

}  // namespace host
