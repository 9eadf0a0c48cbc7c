// A program that leaks for certain: under the suppressions of tests/lsan.supp the leak
// report must still name it, so that the suppressions hide libdbus alone.
#include <cstdio>
#include <cstdlib>

namespace {
void* volatile g_kept = nullptr;
} // namespace

int main() {
    g_kept = std::malloc(64);
    g_kept = nullptr;
    std::puts("leaked 64 bytes");
    return 0;
}
