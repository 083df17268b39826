/*
 * Checks the path lookups against a fixed table and against edge cases: getPath and
 * getPathWithParams for each identifier, HOME at the first lookup, caching, parameter formatting,
 * marker expansion in expandTemplate, programDirectory, getExePath and the database path holder.
 * Checks that depend on a first lookup run inside EXPECT_IN_FRESH_PROCESS, where a lambda returns
 * a concatenated error text that the child turns into its exit code. getExePath is tested by
 * starting a separate probe program with fork and exec under chosen working directories and
 * argv[0] values, then reading what it prints through a pipe. Undefined identifiers and a missing
 * application object are death tests.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "Path.h"
#include "Path_p.h"

namespace
{

// Comparing and printing as UTF-8 std::string lets gtest show readable text and compare non-ASCII
// bytes exactly.
std::string utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

// Sets HOME, or unsets it when home is null.
void setHome(const char* home)
{
    if (home)
        setenv("HOME", home, 1);
    else
        unsetenv("HOME");
}

// The path caches live as long as the process, so a check that depends on
// the first lookup of an identifier runs in a fresh copy of the test
// binary (a death test in "threadsafe" style re-executes it). The check
// returns an error text, empty when it passed; the child reports it on
// stderr and exits with 1.
[[noreturn]] void exitWith(const std::string& error)
{
    // Nothing is printed for a pass. On a failure the text goes to the child's stderr, where the
    // failure report of EXPECT_EXIT shows it.
    if (!error.empty())
        std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
    // _exit skips static destructors and atexit handlers, so only the code counts: 0 matches
    // ExitedWithCode(0), and any error text gives 1.
    _exit(error.empty() ? 0 : 1);
}

// The empty stderr pattern matches any output, so only the exit code decides the result. The
// lambda runs in the child, never in the test process itself.
#define EXPECT_IN_FRESH_PROCESS(...) \
    EXPECT_EXIT(exitWith((__VA_ARGS__)()), ::testing::ExitedWithCode(0), "")

// Returns an empty string on a match, so calls can be concatenated and the total stays empty only
// if every one passed. Messages carry no separator between them.
std::string mismatch(const char* what, const wxString& got,
                     const char* expected)
{
    if (got == wxString::FromUTF8(expected))
        return std::string();
    return std::string(what) + ": got \"" + utf8(got) + "\", expected \"" +
           expected + "\"";
}

// ---------------------------------------------------------------------------
// The whole table, with HOME=/home/op.

struct Row
{
    // Kept as int so both identifier enums share one row type. It is cast back to the right enum
    // at the call.
    int id;
    const char* expected;
};

// Expected results with HOME set to /home/op, one row for each dvrPath identifier.
const Row plainRows[] = {
    { dvrUserConfigDir, "/home/op/.dvr" },
    { dvrConfigFile, "/home/op/.dvr/dvr.conf" },
    { dvrHelpDir, "/usr/share/dumira/help" },
    { dvrPluginDir, "/usr/lib/dumira/plugins" },
    { dvrUserPluginDir, "/home/op/.dvr/Plugins" },
    { dvrGalleryDir, "/home/op/Dumira/Gallery" },
    { dvrLayoutDir, "/home/op/.dvr/Layouts" },
    { dvrLanguageDir, "/usr/share/dumira/languages" },
    { dvrHtmlDir, "/usr/share/dumira/resources/html" },
    { dvrUserDataDir, "/home/op/Dumira" },
    { dvrImageDir, "/usr/share/dumira/resources/images" },
    { dvrIconDir, "/usr/share/dumira/resources/icons" },
    { dvrButtonDir, "/usr/share/dumira/resources/buttons" },
    { dvrSoundDir, "/usr/share/dumira/resources/sounds" },
    { dvrPollFile, "/home/op/.dvr/__poll" },
    { dvrEmptyDatabase, "/usr/lib/dumira/resources/scripts/empty.db" },
    { dvrSharedDataDir, "/usr/share/palnest" },
    { dvrBookmarkDir, "/home/op/.dvr/Bookmarks" },
    { dvrCacheDir, "/home/op/.dvr/Cache" },
};

// Formatted with the parameters A, B and C.
const Row paramRows[] = {
    { dvrCaptureDir, "/var/lib/dumira/capture/A" },
    { dvrCaptureFile, "/var/lib/dumira/capture/A/dmrB.tt" },
    { dvrCaptureIndex, "/var/lib/dumira/capture/A/index.db" },
    { dvrIndexInDir, "A/index.db" },
    { dvrSubPath, "A/B" },
    { dvrCaptureFileInDir, "A/B/dmrC.tt" },
    { dvrTempFile, "A.tmp" },
};

TEST(PathTable, EveryIdentifierGivesItsLocation)
{
    // Pins the row counts at 19 and 7, so a row added or dropped also needs a change here.
    static_assert(std::size(plainRows) == 19 && std::size(paramRows) == 7);
    // Each row is the first lookup of its identifier in the child, so HOME must be set before the
    // loop.
    EXPECT_IN_FRESH_PROCESS([] {
        setHome("/home/op");
        std::string errors;
        for (const Row& row : plainRows)
            errors += mismatch(std::to_string(row.id).c_str(),
                               getPath(static_cast<dvrPath>(row.id)),
                               row.expected);
        // All three parameters are always passed. A template that uses fewer ignores the rest, as
        // dvrTempFile gives "A.tmp".
        for (const Row& row : paramRows)
            errors += mismatch(
                std::to_string(row.id).c_str(),
                getPathWithParams(static_cast<dvrPathWithParams>(row.id), 3,
                                  "A", "B", "C"),
                row.expected);
        return errors;
    });
}

// ---------------------------------------------------------------------------
// HOME at the first lookup of an identifier.

struct HomeCase
{
    const char* name;
    // Passed to setHome, so a null pointer unsets HOME rather than setting it.
    const char* home; // null: unset
    dvrPath id;
    const char* expected;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const HomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HomeAtFirstLookup : public ::testing::TestWithParam<HomeCase>
{
};

TEST_P(HomeAtFirstLookup, ExpandsTheLeadingMarker)
{
    const HomeCase& c = GetParam();
    EXPECT_IN_FRESH_PROCESS([&c] {
        setHome(c.home);
        // c is captured by reference; the lambda runs before the test returns, so GetParam's
        // object is still alive.
        return mismatch(c.name, getPath(c.id), c.expected);
    });
}

// Traced results: HOME unset gives "//.dvr", so the marker became "/". An empty HOME gives
// "/.dvr", so the marker became "". A trailing slash in HOME is kept and doubles it. Marker
// characters inside HOME are not expanded again. Identifiers with no marker ignore HOME
// completely.
INSTANTIATE_TEST_SUITE_P(
    Cases, HomeAtFirstLookup,
    ::testing::Values(
        HomeCase{ "Unset", nullptr, dvrUserConfigDir, "//.dvr" },
        HomeCase{ "Empty", "", dvrUserConfigDir, "/.dvr" },
        HomeCase{ "TrailingSlash", "/home/op/", dvrUserConfigDir,
                  "/home/op//.dvr" },
        HomeCase{ "WithMarkerCharacters", "/h~&@", dvrGalleryDir,
                  "/h~&@/Dumira/Gallery" },
        HomeCase{ "UnsetNoMarker", nullptr, dvrLanguageDir,
                  "/usr/share/dumira/languages" },
        HomeCase{ "EmptyNoMarker", "", dvrLanguageDir,
                  "/usr/share/dumira/languages" }),
    [](const ::testing::TestParamInfo<HomeCase>& info) {
        // Test names come from the name field, so each name must be a valid and unique gtest
        // identifier.
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------
// Caching.

TEST(PathCache, FirstLookupFixesTheEntry)
{
    EXPECT_IN_FRESH_PROCESS([] {
        setHome("/first");
        // getPath returns a reference, so its address shows whether both calls reach the same
        // cached string.
        const wxString& a = getPath(dvrBookmarkDir);
        setHome("/second");
        const wxString& b = getPath(dvrBookmarkDir);
        std::string errors;
        if (&a != &b)
            errors += "two lookups gave different objects; ";
        // Still "/first" after HOME changed: the entry was expanded once, at its first lookup.
        errors += mismatch("second lookup", b, "/first/.dvr/Bookmarks");
        // An identifier looked up only after the change sees it.
        errors += mismatch("new identifier", getPath(dvrCacheDir),
                           "/second/.dvr/Cache");
        return errors;
    });
}

TEST(PathCache, ExpandedEntriesNeedNoApplicationObject)
{
    EXPECT_IN_FRESH_PROCESS([] {
        setHome("/home/op");
        // The first lookups expand and cache both entries while the application object still
        // exists.
        getPath(dvrPollFile);
        getPathWithParams(dvrTempFile, 1, "x");
        wxAppConsole* app = wxAppConsole::GetInstance();
        // The instance is restored after the checks so the child's later shutdown sees the object
        // it started with.
        wxAppConsole::SetInstance(nullptr);
        std::string errors =
            mismatch("getPath", getPath(dvrPollFile), "/home/op/.dvr/__poll");
        errors += mismatch("getPathWithParams",
                           getPathWithParams(dvrTempFile, 1, "y"), "y.tmp");
        wxAppConsole::SetInstance(app);
        return errors;
    });
}

// Several threads making the first lookup at once get one object and one
// text; the two functions run at the same time under their own locks.
TEST(PathCache, ConcurrentFirstLookupsAgree)
{
    EXPECT_IN_FRESH_PROCESS([] {
        setHome("/home/op");
        constexpr int threadCount = 16;
        // Each thread spins until go is set, so the first lookups start as close together as
        // possible.
        std::atomic<bool> go{ false };
        // Only even indices are filled, and only even ones are compared, so the null entries at
        // odd indices are never read.
        std::vector<const wxString*> refs(threadCount);
        std::vector<wxString> formatted(threadCount);
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i)
        {
            threads.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                // Odd threads format and even threads look up, so both functions are first called
                // at the same time.
                if (i % 2)
                    formatted[i] = getPathWithParams(dvrCaptureIndex, 1, "cam");
                else
                    refs[i] = &getPath(dvrUserPluginDir);
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();

        std::string errors;
        for (int i = 0; i < threadCount; ++i)
        {
            if (i % 2)
                errors += mismatch("getPathWithParams", formatted[i],
                                   "/var/lib/dumira/capture/cam/index.db");
            else if (refs[i] != refs[0])
                errors += "getPath gave different objects; ";
        }
        // refs[0] is always set, because index 0 is even.
        return errors + mismatch("getPath", *refs[0], "/home/op/.dvr/Plugins");
    });
}

// ---------------------------------------------------------------------------
// Formatting with parameters.

struct ParamCase
{
    dvrPathWithParams id;
    // Handed to getPathWithParams as the count argument, which the cases below show is not read.
    unsigned int count;
    std::vector<const char*> params;
    const char* expected;
};

void PrintTo(const ParamCase& c, std::ostream* os)
{
    *os << c.id << " -> " << c.expected;
}

class PathWithParams : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(PathWithParams, FormatsTheTemplate)
{
    const ParamCase& c = GetParam();
    // Ten slots because all ten are always passed. Slots beyond c.params stay empty strings.
    std::vector<wxString> p(10);
    for (size_t i = 0; i < c.params.size(); ++i)
        p[i] = wxString::FromUTF8(c.params[i]);
    EXPECT_EQ(utf8(getPathWithParams(c.id, c.count, p[0], p[1], p[2], p[3],
                                     p[4], p[5], p[6], p[7], p[8], p[9])),
              c.expected);
}

// Traced: dvrSubPath with count 0 and ten parameters still gives "a/b", and count 4000000000 gives
// the same. Given only "a", the second placeholder becomes empty, so "a/". Percent signs inside
// parameters come out unchanged. UTF-8 text survives the round trip byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathWithParams,
    ::testing::Values(
        ParamCase{ dvrCaptureFile, 2, { "cam1", "2011" },
                   "/var/lib/dumira/capture/cam1/dmr2011.tt" },
        ParamCase{ dvrCaptureFileInDir, 3, { "a", "b", "c" }, "a/b/dmrc.tt" },
        ParamCase{ dvrTempFile, 1, { "/x/y" }, "/x/y.tmp" },
        // The number is not read; surplus parameters are ignored.
        ParamCase{ dvrSubPath, 0,
                   { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j" },
                   "a/b" },
        ParamCase{ dvrSubPath, 4000000000u, { "a", "b", "c" }, "a/b" },
        // The template alone counts the placeholders: missing ones are empty.
        ParamCase{ dvrSubPath, 2, { "a" }, "a/" },
        // Parameters are inserted literally, never read as a format.
        ParamCase{ dvrSubPath, 2, { "a%s%d", "%n%%b" }, "a%s%d/%n%%b" },
        ParamCase{ dvrTempFile, 1, { "50%" }, "50%.tmp" },
        ParamCase{ dvrIndexInDir, 1, { "Kamera \xc3\xa4" },
                   "Kamera \xc3\xa4/index.db" }));

// ---------------------------------------------------------------------------
// Pure conversions: a text in, a text out.

struct TextCase
{
    const char* input;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

// Marker expansion of a template.
class ExpandTemplate : public ::testing::TestWithParam<TextCase>
{
};

// Home is "/home/op" and the program directory is "/opt/bin" in every case here.
TEST_P(ExpandTemplate, OnlyTheFirstCharacterIsAMarker)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(utf8(tarvic_paths::expandTemplate(c.input, "/home/op", "/opt/bin")),
              c.expected);
}

// Traced: "~" and "&" both become the home text, "@" the program directory. Only position 0
// counts, so later markers stay literal. No separator is added, so "~x" gives "/home/opx". An
// empty template stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTemplate,
    ::testing::Values(TextCase{ "~/.dvr", "/home/op/.dvr" },
                      TextCase{ "&/.dvr", "/home/op/.dvr" },
                      TextCase{ "@/lang", "/opt/bin/lang" },
                      TextCase{ "@", "/opt/bin" },
                      TextCase{ "~x", "/home/opx" },
                      TextCase{ "~/a~b&c@d", "/home/op/a~b&c@d" },
                      TextCase{ "@/a@b~c", "/opt/bin/a@b~c" },
                      TextCase{ "/usr/~/&/@", "/usr/~/&/@" },
                      TextCase{ "", "" }));

TEST(ExpandTemplate, InsertedTextIsNotExpandedAgain)
{
    // The home text "~&@" is inserted as is. Its own first character is not treated as a new
    // marker.
    EXPECT_EQ(utf8(tarvic_paths::expandTemplate("~/x", "~&@", "/e")), "~&@/x");
    EXPECT_EQ(utf8(tarvic_paths::expandTemplate("@/x", "/h", "@~")), "@~/x");
}

// Directory of the executable from argv[0].
class ProgramDirectory : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ProgramDirectory, IsTheDirectoryPartOfArgv0)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(utf8(tarvic_paths::programDirectory(c.input)), c.expected);
}

// Traced: text without a slash, including the empty text, gives ".". "/tool" gives "/" rather than
// empty. A backslash counts as a separator and becomes "/", so "/opt/a\\b/tool" gives "/opt/a/b".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramDirectory,
    ::testing::Values(TextCase{ "/opt/x/bin/tool", "/opt/x/bin" },
                      TextCase{ "./tool", "." },
                      TextCase{ "tool", "." },
                      TextCase{ "", "." },
                      TextCase{ "../b/tool", "../b" },
                      TextCase{ "/tool", "/" },
                      TextCase{ "/opt/a\\b/tool", "/opt/a/b" }));

// Starts the probe program and returns what it printed (its getExePath).
// argv0 null starts it with an empty argument vector. With searchPath the
// program is found through PATH=dir.
std::string runProbe(const std::string& dir, const std::string& file,
                     const char* argv0, bool searchPath)
{
    int out[2];
    if (pipe(out) != 0)
        return "pipe failed";
    // The child redirects its stdout into the pipe before exec, so the probe's fputs lands in
    // text.
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Exit codes 3 (chdir failed) and 4 (exec failed) reach the caller only through the status
        // in the returned error text.
        if (chdir(dir.c_str()) != 0)
            _exit(3);
        // A null argv0 ends the vector at once, so the probe starts with argc 0.
        char* args[] = { const_cast<char*>(argv0), nullptr };
        if (searchPath)
        {
            // Changing PATH in the child alone leaves the test process's environment untouched.
            // execvp searches it only because file has no slash.
            setenv("PATH", dir.c_str(), 1);
            execvp(file.c_str(), args);
        }
        else
        {
            execv(file.c_str(), args);
        }
        _exit(4);
    }
    // The parent must close its write end, or read never sees end-of-file and the loop blocks
    // after the probe exits.
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal or nonzero exit returns an error text in place of output, so the caller's
    // comparison fails and shows the status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "probe failed with status " + std::to_string(status);
    return text;
}

class ExePath : public ::testing::Test
{
protected:
    // Example: a probe at "/x/y/probe" gives dir "/x/y", name "probe", parent "/x" and lastDir
    // "y".
    void SetUp() override
    {
        probe = PATHS_EXE_PROBE;
        const size_t slash = probe.rfind('/');
        // Without a slash the path could not be split into directory and file name.
        ASSERT_NE(slash, std::string::npos);
        dir = probe.substr(0, slash);
        name = probe.substr(slash + 1);
        parent = dir.substr(0, dir.rfind('/'));
        lastDir = dir.substr(dir.rfind('/') + 1);
    }

    std::string probe, dir, name, parent, lastDir;
};

TEST_F(ExePath, FollowsHowTheProgramWasStarted)
{
    const std::string rel = lastDir + "/" + name;
    const std::string dotRel = "./" + name;
    // The result follows argv[0] as typed: an absolute path gives its directory, "./probe" gives
    // ".", "y/probe" run from the parent gives "y". A PATH search with a bare name gives ".", and
    // so does an empty argument vector.
    EXPECT_EQ(runProbe(dir, probe, probe.c_str(), false), dir);
    EXPECT_EQ(runProbe(dir, dotRel, dotRel.c_str(), false), ".");
    EXPECT_EQ(runProbe(parent, rel, rel.c_str(), false), lastDir);
    EXPECT_EQ(runProbe(dir, name, name.c_str(), true), ".");
    EXPECT_EQ(runProbe(dir, probe, nullptr, false), ".");
}

TEST_F(ExePath, SymbolicLinkIsNotResolved)
{
    char tmpl[] = "/tmp/paths_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string linkDir = tmpl;
    const std::string link = linkDir + "/tool";
    ASSERT_EQ(symlink(probe.c_str(), link.c_str()), 0);
    // The result is the link's own directory, not the directory the link points into.
    EXPECT_EQ(runProbe(linkDir, link, link.c_str(), false), linkDir);
    unlink(link.c_str());
    rmdir(linkDir.c_str());
}

// A process started with no arguments at all has no argv[0] to look at.
TEST(ExePathArgv, EmptyArgumentVectorGivesTheCurrentDirectory)
{
    EXPECT_IN_FRESH_PROCESS([] {
        // Changed only inside the child, so the test process keeps its real argc and argv.
        wxAppConsole* app = wxAppConsole::GetInstance();
        app->argc = 0;
        app->argv.Init(0, static_cast<char**>(nullptr));
        return mismatch("empty argv", getExePath(), ".");
    });
}

// ---------------------------------------------------------------------------
// Database path holder.

TEST(DatabasePath, HoldsTheTextLastSet)
{
    EXPECT_IN_FRESH_PROCESS([] {
        // Before any set, the holder gives an empty text.
        std::string errors = mismatch("before", getDatabasePath(), "");
        wxString text("/data/one.db");
        setDefaultDatabasePath(text);
        text = "changed";
        // Changing the caller's string afterwards does not show, so the holder keeps its own copy.
        errors += mismatch("copy", getDatabasePath(), "/data/one.db");
        setDefaultDatabasePath("/data/two.db");
        return errors + mismatch("last", getDatabasePath(), "/data/two.db");
    });
}

// ---------------------------------------------------------------------------
// Programming errors stop the process.

TEST(PathDeathTest, UndefinedIdentifier)
{
    // Both casts make identifiers that the lookups reject, and each call must die with this
    // message.
    EXPECT_DEATH(getPath(static_cast<dvrPath>(120)), "Undefined dvrPath");
    EXPECT_DEATH(getPathWithParams(static_cast<dvrPathWithParams>(0), 0),
                 "Undefined dvrPath");
}

TEST(PathDeathTest, NoApplicationObject)
{
    // Escaped for the death-test regex; it matches the failed condition that names the missing
    // application instance.
    const char* condition =
        "static_cast<wxApp\\*>\\(wxApp::GetInstance\\(\\)\\) != 0";
    // Runs in a child, so clearing the instance cannot affect later tests. An identifier without
    // any marker still needs the object at its first lookup.
    EXPECT_DEATH(
        {
            wxAppConsole::SetInstance(nullptr);
            getPath(dvrLanguageDir);
        },
        condition);
    EXPECT_DEATH(
        {
            wxAppConsole::SetInstance(nullptr);
            getPathWithParams(dvrTempFile, 1, "x");
        },
        condition);
}

} // namespace
