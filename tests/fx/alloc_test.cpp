// Replaces the global allocator of this binary to prove that processing allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "fx/params.h"
#include "fx/rack.h"
#include "signals.h"

namespace {

thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

// Not inlined: GCC 12 would otherwise see malloc's pointer reach operator delete and call it a
// mismatch (-Wmismatched-new-delete at -O2 and above), although both sides are replaced here.
[[gnu::noinline]] void* allocate(std::size_t size) {
    if (t_counting) g_allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void release(void* p) {
    if (t_counting) g_allocations.fetch_add(1);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

TEST(RackAllocations, ProcessAllocatesNothing) {
    fx::Params p = fx::clean_params();
    for (int m = 0; m < fx::kModuleCount; ++m) p.modules[m] = {true, 0.7f, {0.8f, 0.9f}};
    p.output_db = 6.0f;
    p.width = 1.7f;
    p.amount = 0.6f;

    fx::Rack rack;
    rack.set_params(p);
    fxtest::Signal s = fxtest::noise(2.0f);
    s[2 * 30000] = std::nanf("");  // the numeric guard's path too
    fxtest::Signal odd(2 * 1500, 0.25f);
    fxtest::Signal more = fxtest::noise(1.0f, 0.5f, 99);
    float levels[fx::kModuleCount];

    // The counter itself must see an allocation, or the test proves nothing.
    t_counting = true;
    delete new int(1);
    t_counting = false;
    ASSERT_EQ(g_allocations.load(), 2);
    g_allocations = 0;

    t_counting = true;
    fxtest::run_into(rack, s);
    rack.process(odd.data(), 1500);  // longer than a block: cut by the rack
    rack.process(odd.data(), 7);
    p.modules[fx::kEcho].on = false;  // a module fading out and going idle
    p.modules[fx::kPitch].knob[0] = 0.1f;
    rack.set_params(p);
    fxtest::run_into(rack, more);
    rack.take_levels(levels);
    rack.reset();
    t_counting = false;

    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(rack.resets(), 1u);
}

}  // namespace
