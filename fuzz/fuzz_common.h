// Shared by the fuzz targets: a failed check or a toolkit assertion is a
// crash that libFuzzer reports.
#ifndef TARVIC_FUZZ_COMMON_H
#define TARVIC_FUZZ_COMMON_H

#include <cstdio>
#include <cstdlib>

#include <wx/debug.h>

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

inline void abortOnToolkitAssert(const wxString& file, int line, const wxString& func,
                                 const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", file.utf8_str().data(), line,
                 func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    wxSetAssertHandler(abortOnToolkitAssert);
    return 0;
}

#endif
