// Allocations on the main thread that fail on purpose, for the native test
// programs that make each allocation of a command fail in turn (the creation
// of each worker thread among them). Replaces operator new and delete: include
// it in one file of a program, and set gMainThread first thing in main.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// Above zero: the gFailAt-th allocation on the main thread fails (counted in
// gAllocations), and with gFailAfter every one after it as well.
static std::atomic<long> gFailAt(0), gAllocations(0);
static std::atomic<bool> gFailAfter(true);
static std::thread::id gMainThread;

void* operator new(size_t size) {
  if (gFailAt && std::this_thread::get_id() == gMainThread) {
    long n = ++gAllocations;
    if (gFailAfter ? n >= gFailAt : n == gFailAt) throw std::bad_alloc();
  }
  void* p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
