// Two threads write one plain integer without any ordering between them: the
// ThreadSanitizer tree must report the race.

#include <cstdio>
#include <thread>

namespace
{
int shared = 0;
}

int main()
{
    std::thread other([] { shared = 1; });
    shared = 2;
    other.join();
    std::printf("value %d\n", shared);
    return 0;
}
