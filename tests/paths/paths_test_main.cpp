// The lookups need the application object, so the tests run with the
// toolkit initialised. Death tests re-run the binary instead of forking,
// so each starts with empty path caches.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        std::fprintf(stderr, "cannot initialise wxWidgets\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
