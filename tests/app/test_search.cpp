// Searching from the main window against the simulated cameras: the list,
// the count label, the trace lines and the failure box.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>

#include "camsim_client.h"
#include "guitest.h"
#include "mainwindow_fixture.h"

namespace
{

using SearchTest = CamsimWindowTest;

// One search's expected outcome: how many simulated cameras are served, the count label, the list
// rows and the trace lines that carry "mac: ".
struct CountCase
{
    unsigned cameras;
    const char* label;
    std::vector<std::string> rows;  // in descending MAC order
    std::vector<std::string> trace;
};

// Run one after another in the same window: each search replaces the
// list of the one before.
const CountCase countCases[] = {
    {3, "3 cameras found.", {"Camera 3", "Camera 2", "Camera 1"},
     {"mac: 02:7a:c0:00:00:03 Camera 3", "mac: 02:7a:c0:00:00:02 Camera 2",
      "mac: 02:7a:c0:00:00:01 Camera 1"}},
    {1, "1 camera found.", {"Camera 1"}, {"mac: 02:7a:c0:00:00:01 Camera 1"}},
    {0, "0 cameras found.", {}, {}},
};

TEST_F(SearchTest, ListsTheCamerasAndCountsThem)
{
    // The cases run in order 3, 1, 0 in one window, so each search must shrink the list and camera
    // set left by the one before rather than add to them.
    for (const CountCase& c : countCases)
    {
        sim.setCameras(makeCameras(c.cameras));
        // The trace of this search is cut down to its "mac: " lines, one per camera found, in the
        // same descending MAC order as the rows.
        const std::vector<std::string> trace = linesWith(searchAgain(), "mac: ");
        EXPECT_EQ(rows(), c.rows) << c.cameras << " cameras";
        EXPECT_EQ(str(status()), c.label);
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(window->cameras().size(), c.cameras);
    }
}

// Two cameras share the name "Gate" and one has none; all three must still get a row each, and the
// MACs given in upper case come back in lower case in the trace.
TEST_F(SearchTest, SameNamesAndEmptyNamesAreListedAsTheyAre)
{
    std::vector<SimCamera> cams = makeCameras(3);
    cams[0].mac = "00:1A:2B:3C:4D:5E";
    cams[0].name = "Gate";
    cams[1].mac = "00:1A:2B:3C:4D:5F";
    cams[1].name = "Gate";
    cams[2].mac = "00:00:00:00:00:01";
    cams[2].name = "";
    sim.setCameras(cams);

    const std::vector<std::string> trace = linesWith(searchAgain(), "mac: ");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Gate", "Gate", ""}));
    // Descending MAC order: 00:1a:2b:3c:4d:5f, then 00:1a:2b:3c:4d:5e, then 00:00:00:00:00:01; the
    // empty name leaves only the space after the MAC.
    EXPECT_EQ(trace, (std::vector<std::string>{"mac: 00:1a:2b:3c:4d:5f Gate",
                                               "mac: 00:1a:2b:3c:4d:5e Gate",
                                               "mac: 00:00:00:00:00:01 "}));
}

// After a second search the selection is gone, but the unsent name edit, the pending-change flag
// and the DHCP-driven enabling stay as the user left them.
TEST_F(SearchTest, SearchAgainKeepsTheFormAndTheControlsOwnState)
{
    sim.setCameras(makeCameras(2));
    searchAgain();
    list()->SetSelection(0);
    field(TarvicTool::ID_CAMERA_NAME)->ChangeValue("edited, not sent");
    wxCheckBox* dhcp = findControl<wxCheckBox>(window, TarvicTool::ID_USE_DHCP);
    dhcp->SetValue(true);
    // SetValue alone sends no event, so the check box event is sent by hand for the window to
    // react as to a click.
    sendCommand(dhcp, wxEVT_CHECKBOX, 1);

    searchAgain();
    EXPECT_EQ(list()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(field(TarvicTool::ID_CAMERA_NAME)->GetValue(), "edited, not sent");
    EXPECT_TRUE(window->settingStateChanged()) << "the edit must still count as not applied";
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_TRUE(findControl<wxButton>(window, TarvicTool::ID_SEARCH_AGAIN)->IsEnabled());
    EXPECT_FALSE(findControl<wxButton>(window, TarvicTool::ID_AUTOCONF_NEW)->IsEnabled());
    EXPECT_FALSE(field(TarvicTool::ID_IP_ADDRESS)->IsEnabled());
    EXPECT_TRUE(field(TarvicTool::ID_DNS1)->IsEnabled());
}

// Uses up every free file descriptor, so that no socket can be created,
// until it goes out of scope.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        // The original limits are kept so the destructor can restore them.
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        // Lowering only the soft limit, and only when it is above 4096, keeps the dup loop below
        // from running through a very large limit.
        if (low.rlim_cur > 4096)
            low.rlim_cur = 4096;
        setrlimit(RLIMIT_NOFILE, &low);
        // Each dup takes the lowest free descriptor; the loop stops at the first failure, when no
        // descriptor is left under the soft limit.
        for (int fd; (fd = dup(0)) >= 0;)
            m_fds.push_back(fd);
        // errno is read right after the failing dup, before any other call can change it, so
        // reason() gives exactly the text a new socket will fail with.
        m_errno = errno;
    }
    ~NoFreeDescriptors()
    {
        // The descriptors are closed before the limit is restored, so that each one is closed
        // under the low limit it was opened under.
        for (int fd : m_fds)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // The reason a new socket is refused, as the system words it.
    wxString reason() const { return wxString(std::strerror(m_errno)); }

private:
    // The limits in force before the constructor ran.
    rlimit m_saved;
    // Every descriptor taken, so the destructor can release each one.
    std::vector<int> m_fds;
    // The errno of the dup that failed.
    int m_errno;
};

// A search that cannot create its socket must show the system's reason, then leave an empty list
// and a zero count.
TEST_F(SearchTest, FailedSearchShowsTheReasonAndEmptiesTheList)
{
    sim.setCameras(makeCameras(2));
    searchAgain();
    // Two rows first, so the empty list later shows the failed search cleared it.
    ASSERT_EQ(list()->GetCount(), 2u);

    {
        // Inside this block no descriptor is free; they come back when it ends, before events are
        // pumped and the list is checked.
        NoFreeDescriptors exhausted;
        const wxString message = "Error: Searching for cameras failed: " + exhausted.reason() +
                                 "\nPlease make sure the DVR is not running, and try again.";
        // wxTEST_DIALOG runs the search and answers its message box with OK; the test fails if the
        // box's text, caption or style differ.
        wxTEST_DIALOG(window->SearchCameras(NULL),
                      ExpectMessageBox(message, "Network error", wxOK | wxCENTRE, wxID_OK));
    }
    pumpEvents();
    EXPECT_EQ(list()->GetCount(), 0u);
    EXPECT_TRUE(window->cameras().empty());
    EXPECT_EQ(str(status()), "0 cameras found.");
}

TEST_F(SearchTest, PortHeldByAnotherProgramShowsTheReason)
{
    sim.setCameras(makeCameras(2));
    searchAgain();
    ASSERT_EQ(list()->GetCount(), 2u);

    // Holding UDP port 4022 on every local address makes the search fail to take the port; the
    // expected message shows the system's wording of that.
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(4022);
    // local{} zeroes sin_addr, so the bind is on every local address.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    const wxString message = "Error: Searching for cameras failed: Address already in use"
                             "\nPlease make sure the DVR is not running, and try again.";
    wxTEST_DIALOG(window->SearchCameras(NULL),
                  ExpectMessageBox(message, "Network error", wxOK | wxCENTRE, wxID_OK));
    // The port is freed right after the box, so later tests can use it.
    close(holder);

    pumpEvents();
    EXPECT_EQ(list()->GetCount(), 0u);
    EXPECT_EQ(str(status()), "0 cameras found.");
}

} // namespace
