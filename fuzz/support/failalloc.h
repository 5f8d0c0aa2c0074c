// Allocations on the main thread that fail on purpose, for the native test
// programs that make each allocation of a command fail in turn (the creation
// of each worker thread among them). Replaces operator new and delete
// (newhook.h): include it in one file of a program, and set gMainThread first
// thing in main.
#pragma once
#include <atomic>
#include <new>
#include <thread>

// Above zero: the gFailAt-th allocation on the main thread fails (counted in
// gAllocations), and with gFailAfter every one after it as well.
static std::atomic<long> gFailAt(0), gAllocations(0);
static std::atomic<bool> gFailAfter(true);
static std::thread::id gMainThread;

static void OnAllocation(size_t) {
  if (gFailAt && std::this_thread::get_id() == gMainThread) {
    long n = ++gAllocations;
    if (gFailAfter ? n >= gFailAt : n == gFailAt) throw std::bad_alloc();
  }
}

#include "support/newhook.h"
