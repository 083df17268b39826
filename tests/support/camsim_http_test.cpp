// The simulated cameras' HTTP servers, spoken to byte by byte. Runs inside
// the namespace harness, in the same program as camsim_client_test.cpp.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camsim_client.h"

namespace
{
// The first default camera's address. serve() makes it the only camera.
const char kCamera[] = "10.80.0.1";  // defaultCamera(1)

// One HTTP exchange as a client sees it.
struct Exchange
{
    // Fields accumulate in the RawClient's own copy, and talk() returns that copy.
    int connectError = 0;  // errno of connect(), 0 when connected
    std::string reply;
    bool closedByServer = false;  // end of stream seen before the wait ran out
    bool resetByServer = false;   // the end was a reset (RST), not a close
};

class RawClient
{
public:
    // Connects in blocking mode. A failure only records errno, and talk() then returns at once
    // without sending.
    explicit RawClient(const std::string& address)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            m_exchange.connectError = errno;
    }
    ~RawClient() { close(m_fd); }

    // Sends the bytes, then reads until the server closes or nothing came
    // for `quietMs`.
    Exchange talk(const std::string& request, int quietMs = 1000)
    {
        if (m_exchange.connectError != 0)
            return m_exchange;
        // MSG_NOSIGNAL keeps a connection the server already closed from raising SIGPIPE; the send
        // result is not checked.
        send(m_fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[4096];
        for (;;)
        {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0)
                break;
            // recv returning 0 is an orderly close; a negative result with ECONNRESET is a reset.
            // Both count as closed by the server, and only the second sets resetByServer.
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
            {
                m_exchange.resetByServer = n < 0 && errno == ECONNRESET;
                m_exchange.closedByServer = true;
                break;
            }
            m_exchange.reply.append(buf, std::size_t(n));
        }
        return m_exchange;
    }

private:
    int m_fd = -1;
    Exchange m_exchange;
};

// An HTTP/1.0 GET: each header passed in ends with CRLF, and the blank line after them ends the
// head.
std::string get(const std::string& target, const std::string& headers = "")
{
    return "GET " + target + " HTTP/1.0\r\n" + headers + "\r\n";
}

std::string basic(const std::string& credentials)
{
    return "Authorization: Basic " + credentials + "\r\n";
}

// "pelut:pelut" in Base64.
const char kDefaultLogin[] = "cGVsdXQ6cGVsdXQ=";

// The text before the first CRLF, the whole reply when there is none, and "" for an empty reply.
std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

class CamsimHttpTest : public ::testing::Test
{
protected:
    void SetUp() override { sim.clearLog(); }

    // Gives camera 1 the answer list, then clears the log, so the log only shows the exchange that
    // follows.
    void serve(const std::vector<HttpAnswer>& answers)
    {
        SimCamera cam = defaultCamera(1);
        cam.httpAnswers = answers;
        sim.setCameras({cam});
        sim.clearLog();
    }

    CamsimClient sim;
};

TEST_F(CamsimHttpTest, EachAnswerAsAClientSeesIt)
{
    // Ok answers 200 only with valid credentials; the same request without them gets 401 and a
    // WWW-Authenticate challenge. An empty mustContain is always found.
    const std::string authorized = get("/SetMultimedia.cgi?FPS=5", basic(kDefaultLogin));
    const struct
    {
        HttpAnswer answer;
        std::string request;
        int connectError;
        std::string status;
        std::string mustContain;  // in the reply
        bool closed;
    } cases[] = {
        {HttpAnswer::Ok, authorized, 0, "HTTP/1.0 200 OK", "Content-Length: 3\r\n\r\nOK\n", true},
        {HttpAnswer::Ok, get("/SetMultimedia.cgi?FPS=5"), 0, "HTTP/1.0 401 Unauthorized",
         "WWW-Authenticate: Basic", true},
        {HttpAnswer::Status401, authorized, 0, "HTTP/1.0 401 Unauthorized", "", true},
        {HttpAnswer::Status302, get("/x"), 0, "HTTP/1.0 302 Found",
         "Location: http://10.80.0.1/", true},
        {HttpAnswer::ShortClose, authorized, 0, "HTTP/1.0 200 OK", "\r\n\r\nOK\n", true},
        {HttpAnswer::Hold, authorized, 0, "HTTP/1.0 200 OK", "\r\n\r\nOK\n", false},
        {HttpAnswer::Slow, authorized, 0, "HTTP/1.0 200 OK", "OK\n", true},
        {HttpAnswer::Refuse, authorized, ECONNREFUSED, "", "", false},
        {HttpAnswer::Drop, authorized, 0, "", "", true},
        {HttpAnswer::SlowDrop, authorized, 0, "", "", true},
        {HttpAnswer::Reset, authorized, 0, "", "", true},
    };
    // Hold keeps the connection open past the 1.5 s wait, so it is not seen as closed. Refuse
    // fails at connect with ECONNREFUSED. Drop, SlowDrop and Reset end with no bytes, and only
    // Reset ends with an RST.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(httpAnswerName(c.answer));
        serve({c.answer});
        const Exchange e = RawClient(kCamera).talk(c.request, 1500);
        EXPECT_EQ(c.connectError, e.connectError) << std::strerror(e.connectError);
        EXPECT_EQ(c.status, statusLine(e.reply));
        EXPECT_NE(std::string::npos, e.reply.find(c.mustContain)) << e.reply;
        EXPECT_EQ(c.closed, e.closedByServer);
        // ShortClose sends no Content-Length, so only the close ends its body.
        if (c.answer == HttpAnswer::ShortClose)
        {
            EXPECT_EQ(std::string::npos, e.reply.find("Content-Length")) << e.reply;
        }
        EXPECT_EQ(c.answer == HttpAnswer::Reset, e.resetByServer);
    }
}

TEST_F(CamsimHttpTest, UnansweredConnectionsEndWhenTheirAnswerSays)
{
    // The request is read and logged in full either way; no status is sent.
    const std::string request = get("/SetMultimedia.cgi?FPS=5", basic(kDefaultLogin));
    for (const HttpAnswer answer : {HttpAnswer::Drop, HttpAnswer::SlowDrop})
    {
        SCOPED_TRACE(httpAnswerName(answer));
        serve({answer});
        const auto start = std::chrono::steady_clock::now();
        // The 3 s quiet wait is longer than the default delay, so the slow drop's close is still
        // seen. The 900 ms line separates the two answers.
        const Exchange e = RawClient(kCamera).talk(request, 3000);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(e.closedByServer);
        // A slow drop waits for the camera's delay (1 s by default); a drop does not.
        if (answer == HttpAnswer::SlowDrop)
            EXPECT_GE(took, std::chrono::milliseconds(900));
        else
            EXPECT_LT(took, std::chrono::milliseconds(900));
        const std::vector<SimHttpRequest> log = sim.httpRequests();
        ASSERT_EQ(1u, log.size());
        EXPECT_TRUE(log[0].complete);
        EXPECT_EQ("/SetMultimedia.cgi", log[0].path);
        EXPECT_EQ(0, log[0].status);
        EXPECT_EQ(httpAnswerName(answer), log[0].answer);
    }
}

TEST_F(CamsimHttpTest, AnswersAreTakenInTurnAndTheLastRepeats)
{
    // The answers go 302, refuse, then 401 for every later connection. A refused connection shows
    // only as connectError.
    serve({HttpAnswer::Status302, HttpAnswer::Refuse, HttpAnswer::Status401});
    const std::string request = get("/", basic(kDefaultLogin));
    EXPECT_EQ("HTTP/1.0 302 Found", statusLine(RawClient(kCamera).talk(request).reply));
    EXPECT_EQ(ECONNREFUSED, RawClient(kCamera).talk(request).connectError);
    // The refusal moves the camera on once its log entry is there.
    ASSERT_EQ(2u, sim.waitForHttpRequests(2).size());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ("HTTP/1.0 401 Unauthorized", statusLine(RawClient(kCamera).talk(request).reply));

    std::vector<std::string> answers;
    for (const SimHttpRequest& r : sim.httpRequests())
        answers.push_back(r.answer);
    EXPECT_EQ((std::vector<std::string>{"302", "refuse", "401", "401"}), answers);

    // A new camera list starts every list from its first answer again.
    serve({HttpAnswer::Status302, HttpAnswer::Refuse});
    EXPECT_EQ("HTTP/1.0 302 Found", statusLine(RawClient(kCamera).talk(request).reply));
}

TEST_F(CamsimHttpTest, RequestsAreLoggedAsTheyCame)
{
    SimCamera cam = defaultCamera(1);
    // A user that is not UTF-8 and a password with a colon check that the credentials are logged
    // byte for byte and split only at the first colon.
    cam.httpUser = "us\xFF" "er";  // not UTF-8
    cam.httpPassword = "p:w";
    sim.setCameras({cam});
    sim.clearLog();
    // "us\xFF" "er:p:w" in Base64.
    const std::string request = "GET /SetTime.cgi?TimeZone=+60&NtpIP=a%2Bb%26c%3D%zz&Empty=&Flag"
                                " HTTP/1.1\r\nHost: x\r\nauthorization:   basic dXP/ZXI6cDp3 \r\n\r\n";
    RawClient(kCamera).talk(request);
    const std::vector<SimHttpRequest> log = sim.httpRequests();
    ASSERT_EQ(1u, log.size());
    const SimHttpRequest& r = log[0];
    EXPECT_EQ(cam.mac, r.camera);
    EXPECT_EQ(kCamera, r.destination);
    EXPECT_EQ("10.77.0.1", r.sender);
    EXPECT_FALSE(r.refused);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), r.requestLine);
    EXPECT_EQ("HTTP/1.1", r.version);
    EXPECT_EQ("/SetTime.cgi", r.path);
    EXPECT_EQ("TimeZone=+60&NtpIP=a%2Bb%26c%3D%zz&Empty=&Flag", r.query);
    // "+" stays itself; broken escapes stay as they are.
    const std::vector<std::pair<std::string, std::string>> params = {
        {"TimeZone", "+60"}, {"NtpIP", "a+b&c=%zz"}, {"Empty", ""}, {"Flag", ""}};
    // %2B, %26 and %3D decode to +, & and =; "%zz" stays as it is. "Empty=" and the bare "Flag"
    // both give "".
    EXPECT_EQ(params, r.params);
    EXPECT_TRUE(r.hasAuthorization);
    // The logged header value has the spaces around it removed. The credentials are still decoded
    // and accepted despite the lower-case "basic".
    EXPECT_EQ("basic dXP/ZXI6cDp3", r.authorization);
    EXPECT_TRUE(r.hasCredentials);
    EXPECT_EQ("us\xFF" "er:p:w", r.credentials);
    EXPECT_TRUE(r.authorized);
    EXPECT_EQ(200, r.status);
}

TEST_F(CamsimHttpTest, UnfinishedRequestIsLoggedWhenTheClientLeaves)
{
    serve({HttpAnswer::Ok});
    // The head stops inside a header and never gets its blank line. The client closes once 200 ms
    // pass without data, and the simulator logs the partial request only then, so
    // waitForHttpRequests waits for it.
    RawClient(kCamera).talk("GET /SetMultimedia.cgi HTTP/1.0\r\nAuthorization: Basic", 200);
    const std::vector<SimHttpRequest> log = sim.waitForHttpRequests(1);
    ASSERT_EQ(1u, log.size());
    EXPECT_FALSE(log[0].complete);
    EXPECT_EQ("/SetMultimedia.cgi", log[0].path);
    EXPECT_EQ(0, log[0].status);
}

TEST_F(CamsimHttpTest, HttpSettingsSurviveTheControlSocket)
{
    SimCamera cam = defaultCamera(2);
    // A user with a NUL and an 0xFE byte, and a two-byte UTF-8 password, must come back from
    // cameras() unchanged after the trip through the control socket.
    cam.httpUser = std::string("\x00\xFE", 2);
    cam.httpPassword = "\xC3\xBC";
    cam.httpAnswers = {HttpAnswer::Hold, HttpAnswer::Slow, HttpAnswer::ShortClose};
    cam.httpDelayMs = 0;
    sim.setCameras({cam, defaultCamera(1)});
    EXPECT_EQ((std::vector<SimCamera>{cam, defaultCamera(1)}), sim.cameras());

    // An empty list, an unknown answer name and a string instead of a list must each be refused.
    // request() returns the response line, so the refusal is checked in it.
    for (const char* answers : {"[]", R"(["sometimes"])", R"("ok")"})
    {
        SCOPED_TRACE(answers);
        const std::string response =
            sim.request(std::string(R"({"op":"set_cameras","cameras":[{"mac":"02:00:00:00:00:01",)") +
                        R"("http_answers":)" + answers + "}]}");
        EXPECT_NE(std::string::npos, response.find(R"("ok":false)")) << response;
    }
}

// A camera whose port drops SYNs: the connection is never made, and the
// attempt is logged once, however often the SYN is sent again.
TEST_F(CamsimHttpTest, NoSynLeavesTheConnectionUnmade)
{
    serve({HttpAnswer::NoSyn});
    // Non-blocking, so connect() returns EINPROGRESS at once and the wait below sets the time
    // limit.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    inet_pton(AF_INET, kCamera, &a.sin_addr);
    EXPECT_NE(0, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ(EINPROGRESS, errno);
    pollfd p{fd, POLLOUT, 0};
    // No writability within 3.5 s means no SYN-ACK came, not even for the resent SYN. The log
    // still holds one entry.
    EXPECT_EQ(0, poll(&p, 1, 3500)) << "the connection was answered";  // past one SYN again
    close(fd);
    const std::vector<SimHttpRequest> log = sim.httpRequests();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("no-syn", log[0].answer);
}

// Trickled replies: byte by byte, the head or the body, then closed.
TEST_F(CamsimHttpTest, TrickledRepliesComeWholeInTheEnd)
{
    SimCamera cam = defaultCamera(1);
    // A 1 ms delay between trickled pieces keeps the whole reply well within the 2 s quiet wait.
    cam.httpDelayMs = 1;
    const std::string request = get("/SetMultimedia.cgi?FPS=5", basic(kDefaultLogin));
    for (const HttpAnswer answer : {HttpAnswer::TrickleHead, HttpAnswer::TrickleBody})
    {
        SCOPED_TRACE(httpAnswerName(answer));
        cam.httpAnswers = {answer};
        // Setting the cameras again for each answer starts the camera at its first answer.
        sim.setCameras({cam});
        const Exchange e = RawClient(kCamera).talk(request, 2000);
        EXPECT_TRUE(e.closedByServer);
        EXPECT_EQ("HTTP/1.0 200 OK", statusLine(e.reply));
        // The body is everything after the first blank line: 4096 'x' bytes for TrickleBody and
        // "OK\n" for TrickleHead.
        const std::string body = e.reply.substr(e.reply.find("\r\n\r\n") + 4);
        EXPECT_EQ(answer == HttpAnswer::TrickleBody ? std::string(4096, 'x') : "OK\n", body);
    }
}
}  // namespace
