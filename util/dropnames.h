// Walks the names of a dropped-files block (the DROPFILES layout of a drop
// handle) in one pass, on bytes, without windows.h: the block comes from
// another program and every offset in it is checked against its size.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct DropNames {
    const unsigned char* block;
    size_t size;
    size_t at;      // byte offset of the next name
    int wide;       // names of UTF-16 units instead of bytes
};

// Reads the block's header (the offset of the first name at byte 0, the wide
// flag at byte 16). Returns 0 when the block is too short or the offset
// points outside it.
int OpenDropNames(DropNames* names, const void* block, size_t size);

// The next name: its byte offset in the block and its length in units (bytes,
// or UTF-16 units when wide). Returns 0 at the empty name that ends the list,
// or where the block ends before a name's terminator (that name is not taken).
int NextDropName(DropNames* names, size_t* start, size_t* length);
