// The delta codec of the page caches: (copy, skip, insert) triples that turn an old byte string
// into a new one. Plain functions over byte buffers, no state and no locks; this header and its
// source use nothing but the C++ standard library, so that the handheld client compiles the same
// source into its page cache.
//
// Wire format: a delta is a sequence of triples and nothing else. Each triple is three
// base-128 numbers (copy, skip, insert; seven bits a byte, most significant group first, bit 7
// set on the last byte only) followed by insert literal bytes. Replayed from the start of old:
// copy bytes of old are kept, skip bytes of old are dropped, the literals are appended; after the
// last triple the rest of old is appended. The empty delta means that new equals old.
#pragma once

#include <cstdint>

// What DeltaEncode gives for identical texts: the desktop library sends the empty delta, the
// handheld page cache wants no buffer at all.
enum class DeltaIdentical { EmptyDelta, NoBuffer };

// The delta that turns old into new, NUL-terminated, its length without the NUL in *outLength.
// The buffer comes from malloc and belongs to the caller (std::free). Null when memory runs out,
// and, with DeltaIdentical::NoBuffer, for identical texts (then *outLength is 0).
char* DeltaEncode(uint32_t minMatch, uint32_t step, const char* oldText, uint32_t oldLength,
                  const char* newText, uint32_t newLength, uint32_t* outLength,
                  DeltaIdentical identical = DeltaIdentical::EmptyDelta);

// Rebuilds new from old and a delta: NUL-terminated, its length in *outLength, from malloc.
// Null when memory runs out or the delta does not fit old: a triple whose copy and skip run past
// the end of old, or a number of more than five bytes or above 32 bits. A triple cut short at
// the end of the delta is ignored, as are fewer than three trailing bytes.
char* DeltaDecode(const char* oldText, uint32_t oldLength, const char* delta, uint32_t deltaLength,
                  uint32_t* outLength);

// The base-128 form of value into out (at least five bytes); answers the bytes written.
uint32_t DeltaPutNumber(uint32_t value, unsigned char* out);
