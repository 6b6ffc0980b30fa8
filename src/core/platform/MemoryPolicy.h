#pragma once

// How the process's C library hands out memory, set once at program entry before the threads start.
namespace MemoryPolicy {

// Blocks of 256 KiB and more that the heap has no room for (decoded pictures, video and texture
// buffers) are mapped one by one and go back to the system when freed. The C library's default
// raises that threshold to the size of the largest block freed so far, which puts such blocks in its
// heaps, where the holes they leave between longer-lived blocks stay resident: over an evening of
// pages, pictures and playback the process kept growing by well over a hundred megabytes of memory
// it had freed.
void apply();

} // namespace MemoryPolicy
