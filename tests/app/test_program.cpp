// The real program, started as a user starts it: it finds the simulated
// cameras at start-up, translates itself from the languages directory when
// a catalog is there, and ends with status 0 when its window is closed
// through the window manager's close request.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "camsim_client.h"
#include "desktop_driver.h"

namespace fs = std::filesystem;

namespace
{

// A temporary directory, removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        char tmpl[] = "/tmp/tarvic-apptest.XXXXXX";
        m_path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A catalog to show to the program as its "dumira" catalog.
struct Catalog
{
    std::string mo;        // the .mo file
    std::string language;  // its language directory, e.g. "de"
    std::string scratch;   // a directory for the overlay of /usr/share
};

// In the child, before exec: a private mount namespace in which
// /usr/share is overlaid so that the languages directory holds the
// catalog. Nothing of it is seen outside the child.
bool showCatalog(const Catalog& catalog)
{
    const std::string top = catalog.scratch + "/overlay";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    fs::create_directories(top);
    if (mount("tmpfs", top.c_str(), "tmpfs", 0, nullptr) != 0)
        return false;
    const std::string dir = top + "/upper/dumira/languages/" + catalog.language + "/LC_MESSAGES";
    std::error_code error;
    fs::create_directories(dir, error);
    fs::create_directories(top + "/work", error);
    fs::copy_file(catalog.mo, dir + "/dumira.mo", error);
    if (error)
        return false;
    const std::string options =
        "lowerdir=/usr/share,upperdir=" + top + "/upper,workdir=" + top + "/work";
    return mount("overlay", "/usr/share", "overlay", 0, options.c_str()) == 0;
}

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        requireHarnessNamespace();
        ASSERT_TRUE(display.ok()) << "no X display: run through netns-run --xvfb";
        ASSERT_FALSE(dir.path().empty());
        // The program runs in the untranslated default unless a test says
        // otherwise.
        program.unsetEnv = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LOCPATH"};
    }

    XWindowId waitForWindow(const std::string& title)
    {
        return waitForProgramWindow(display, program, title);
    }

    // Closes the window as a window manager would and waits for the exit.
    void closeAndExpectExitZero(XWindowId w)
    {
        display.requestClose(w);
        ASSERT_TRUE(program.waitForExit(std::chrono::seconds(15))) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
        EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    }

    CamsimClient sim;
    DesktopDisplay display;
    TempDir dir;
    ProgramRun program{TARVICTOOL_PATH};
};

TEST_F(ProgramTest, ListsTheCamerasAtStartAndEndsWhenClosed)
{
    sim.setCameras(makeCameras(3));
    program.args = {"--no-such-option", "stray-argument"};  // ignored
    ASSERT_TRUE(program.start());

    const XWindowId w = waitForWindow("Tarvic Tool");
    ASSERT_NE(w, 0u) << program.log();
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 3; },
                        std::chrono::seconds(10)))
        << program.log();
    const std::string err = program.log();
    EXPECT_NE(err.find("mac: 02:7a:c0:00:00:03 Camera 3\n"
                       "mac: 02:7a:c0:00:00:02 Camera 2\n"
                       "mac: 02:7a:c0:00:00:01 Camera 1\n"),
              std::string::npos)
        << err;

    closeAndExpectExitZero(w);
}

TEST_F(ProgramTest, CatalogInTheLanguagesDirectoryTranslatesTheTitle)
{
    // A German locale of our own, so that the machine needs none installed.
    const std::string locales = dir.path() + "/locale";
    fs::create_directories(locales);
    const std::string localedef = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 2>&1";
    std::system(localedef.c_str());
    ASSERT_TRUE(fs::exists(locales + "/de_DE.UTF-8"))
        << "localedef could not build de_DE.UTF-8 (Debian package: locales)";

    const std::string mo = dir.path() + "/dumira.mo";
    const std::string msgfmt = "msgfmt -o " + mo + " " TEST_CATALOG_PO;
    ASSERT_EQ(std::system(msgfmt.c_str()), 0) << "msgfmt failed (Debian package: gettext)";

    sim.setCameras(makeCameras(1));
    program.env = {"LANG=de_DE.UTF-8", "LOCPATH=" + locales};
    const Catalog catalog{mo, "de", dir.path()};
    program.beforeExec = [catalog] { return showCatalog(catalog); };
    ASSERT_TRUE(program.start());

    const XWindowId w = waitForWindow("Tarvic Werkzeug");
    ASSERT_NE(w, 0u) << program.log();
    EXPECT_EQ(display.find("Tarvic Tool"), 0u);
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 1; },
                        std::chrono::seconds(10)))
        << program.log();
    closeAndExpectExitZero(w);

    // The machine's own directory was never touched.
    EXPECT_FALSE(fs::exists("/usr/share/dumira/languages/de"));
}

} // namespace
