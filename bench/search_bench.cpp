// One search against 10, 254 and 1000 simulated cameras, each answering all
// five requests: how many were found and how long the search took, beside
// the 500 ms that its five passes wait. Runs inside the namespace harness.
#include <chrono>
#include <cstdio>
#include <vector>

#include <wx/init.h>

#include "camerafinder.h"
#include "camsim_client.h"

int main()
{
    requireHarnessNamespace();
    wxInitializer toolkit;
    CamsimClient sim;

    std::printf("%-8s %-12s %-12s %s\n", "cameras", "found", "search ms", "of 500 ms waiting");
    const unsigned sizes[] = {10, 254, 1000};
    for (unsigned n : sizes) {
        sim.setCameras(makeCameras(n));
        const int runs = 3;
        for (int run = 0; run < runs; ++run) {
            camera_set found;
            unsigned int replies = 0;
            // The trace lines are part of the search; keep them off the report.
            StderrCapture capture;
            capture.start();
            const auto start = std::chrono::steady_clock::now();
            TarvicFinder().Search(&replies, &found, nullptr);
            const auto end = std::chrono::steady_clock::now();
            capture.stop();
            const double ms = std::chrono::duration<double, std::milli>(end - start).count();
            std::printf("%-8u %4zu/%-7u %-12.1f %+.1f ms (%u replies)\n", n, found.size(), n, ms,
                        ms - 500.0, replies);
        }
    }
    return 0;
}
