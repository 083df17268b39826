// Entry point of the finder's test programs that run against simulated
// cameras inside the namespace harness.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "camsim_client.h"

int main(int argc, char** argv)
{
    requireHarnessNamespace();
    wxInitializer toolkit;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
