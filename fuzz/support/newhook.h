// The operator new and delete of a native test program that watches its
// allocations: every form of new calls OnAllocation(size) first, which the
// program defines (it may throw std::bad_alloc, or wait); delete frees. Include
// it in one file of a program.
#pragma once
#include <cstdlib>
#include <new>

static void OnAllocation(size_t size);

void* operator new(size_t size) {
  OnAllocation(size);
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
