// The HTTP adjustments of a camera (frame rate, then time zone and clock)
// against the simulator's HTTP servers, inside the namespace harness.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "camerafinder.h"
#include "camerafinder_p.h"
#include "httpclient.h"
#include "camsim_client.h"
#include "scoped_env.h"

namespace {

using Strings = std::vector<std::string>;

const char kCameraAddress[] = "10.80.0.1";  // defaultCamera(1)
const char kDefaultLogin[] = "pelut";
// The proxy every test runs with in its environment (see main): nothing
// listens there, so a request sent through it fails.
const char kEnvironmentProxy[] = "10.77.0.2:3128";

camera_data recordAt(const std::string& address)
{
    camera_data cam;
    cam.ip = address;
    cam.mac = "02:7A:C0:00:00:01";
    cam.httpPort = "8080";  // never read: the requests go to port 80
    return cam;
}

SimCamera cameraAnswering(const std::vector<HttpAnswer>& answers)
{
    SimCamera cam = defaultCamera(1);
    cam.httpAnswers = answers;
    return cam;
}

SimCamera cameraWithLogin(const std::string& user, const std::string& password)
{
    SimCamera cam = defaultCamera(1);
    cam.httpUser = user;
    cam.httpPassword = password;
    return cam;
}

// The answer and status of each connection, in order.
Strings answersIn(const std::vector<SimHttpRequest>& log)
{
    Strings answers;
    for (const SimHttpRequest& r : log)
        answers.push_back(r.answer + " " + std::to_string(r.status));
    return answers;
}

// The application's locale decides how the settings' environment texts
// are decoded; the tool runs in a UTF-8 locale.
class ScopedCharacterLocale
{
public:
    explicit ScopedCharacterLocale(const char* name) : m_old(std::setlocale(LC_CTYPE, nullptr))
    {
        if (!std::setlocale(LC_CTYPE, name))
            ADD_FAILURE() << "locale " << name << " is not available";
    }
    ~ScopedCharacterLocale() { std::setlocale(LC_CTYPE, m_old.c_str()); }

private:
    std::string m_old;
};

class HttpAdjustments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim.setCameras({defaultCamera(1)});
        sim.clearLog();
    }

    static int adjust(const wxString& user, const wxString& password,
                      const std::string& address = kCameraAddress)
    {
        return TarvicFinder().SetSensibleDefaults(recordAt(address), user, password);
    }
    // One text as user and password, as the automatic configuration does.
    static int adjust(const wxString& login) { return adjust(login, login); }

    CamsimClient sim;
    ScopedEnv ntpServer{"TARVICTOOL_NTP_SERVER", nullptr};
    ScopedEnv cameraLogin{"TARVICTOOL_CAMERA_LOGIN", nullptr};
};

TEST_F(HttpAdjustments, BothRequestsCarryTheirParameters)
{
    const struct
    {
        const char* zone;
        const char* offset;
    } zones[] = {{"UTC", "+0"}, {"Asia/Kolkata", "+330"}, {"America/New_York", "-300"}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        ScopedEnv zone("TZ", z.zone);
        sim.clearLog();
        const long before = static_cast<long>(time(nullptr));
        ASSERT_EQ(1, adjust(kDefaultLogin));
        const long after = static_cast<long>(time(nullptr));

        const std::vector<SimHttpRequest> got = sim.httpRequests();
        ASSERT_EQ(2u, got.size());
        for (const SimHttpRequest& r : got) {
            // Straight to the camera, not through the environment's proxy.
            EXPECT_EQ(kCameraAddress, r.destination);
            EXPECT_EQ(80, r.destinationPort);
            EXPECT_TRUE(r.complete);
            EXPECT_EQ("GET", r.method);
            EXPECT_EQ("HTTP/1.0", r.version);
            EXPECT_EQ("pelut:pelut", r.credentials);
            EXPECT_TRUE(r.authorized);
        }
        EXPECT_EQ("GET /SetMultimedia.cgi?FPS=5 HTTP/1.0", got[0].requestLine);

        const SimHttpRequest& t = got[1];
        EXPECT_EQ("/SetTime.cgi", t.path);
        EXPECT_EQ((Strings{"TimeZone", "UseNtp", "NtpIP", "LocalTime"}), t.paramNames());
        // The sign is the character itself, not an encoding of it.
        EXPECT_EQ(0u, t.query.rfind(std::string("TimeZone=") + z.offset + "&UseNtp=0&NtpIP=", 0))
            << t.query;
        EXPECT_EQ(z.offset, t.param("TimeZone"));
        EXPECT_EQ("0", t.param("UseNtp"));
        EXPECT_EQ("pool.ntp.org", t.param("NtpIP"));
        const long sent = std::stol(t.param("LocalTime"));
        EXPECT_LE(before, sent);
        EXPECT_GE(after, sent);
    }
}

TEST_F(HttpAdjustments, AnswersOfTheCameraDecideTheResult)
{
    SimCamera slow = cameraAnswering({HttpAnswer::Slow});
    slow.httpDelayMs = 300;
    const struct
    {
        const char* what;
        SimCamera camera;
        int result;
        Strings log;  // answer and status per connection, in order
    } cases[] = {
        {"401 to the frame rate", cameraAnswering({HttpAnswer::Status401}), 0, {"401 401"}},
        {"login not accepted", cameraWithLogin("pelut", "other"), 0, {"ok 401"}},
        {"time request refused", cameraAnswering({HttpAnswer::Ok, HttpAnswer::Refuse}), 0,
         {"ok 200", "refuse 0"}},
        {"frame rate refused", cameraAnswering({HttpAnswer::Refuse, HttpAnswer::Ok}), 0,
         {"refuse 0"}},
        {"302 to both", cameraAnswering({HttpAnswer::Status302}), 1, {"302 302", "302 302"}},
        {"short body, then close", cameraAnswering({HttpAnswer::ShortClose}), 1,
         {"short-close 200", "short-close 200"}},
        {"late status lines", slow, 1, {"slow 200", "slow 200"}},
        {"closed without an answer", cameraAnswering({HttpAnswer::Drop}), 0, {"drop 0"}},
        {"reset without an answer", cameraAnswering({HttpAnswer::Reset}), 0, {"reset 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim.setCameras({c.camera});
        sim.clearLog();
        EXPECT_EQ(c.result, adjust(kDefaultLogin));
        // A refusal is logged a moment after the client saw it.
        EXPECT_EQ(c.log, answersIn(sim.waitForHttpRequests(c.log.size())));
    }
}

TEST_F(HttpAdjustments, NothingListeningFails)
{
    // The simulator's own address exists but serves nothing; the other one
    // belongs to no host at all.
    for (const char* address : {"10.77.0.2", "10.80.9.9"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(0, adjust(kDefaultLogin, kDefaultLogin, address));
    }
    EXPECT_TRUE(sim.httpRequests().empty());
}

TEST_F(HttpAdjustments, LoginsReachTheCameraByteForByte)
{
    const struct
    {
        const char* user;
        const char* password;
    } logins[] = {
        {"a:b@c/d?e#f%g&h=i j", "a:b@c/d?e#f%g&h=i j"},
        {"%41%2", "%%"},  // look like escapes
        {"x:y", "p:q"},   // the user's colon must not end the user
        {"\xC3\xBC\xE2\x82\xAC", "\xF0\x9F\x98\x80"},  // ü€ and an emoji
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(std::string(l.user) + " / " + l.password);
        sim.setCameras({cameraWithLogin(l.user, l.password)});
        sim.clearLog();
        EXPECT_EQ(1, adjust(wxString::FromUTF8(l.user), wxString::FromUTF8(l.password)));
        const std::vector<SimHttpRequest> got = sim.httpRequests();
        ASSERT_EQ(2u, got.size());
        for (const SimHttpRequest& r : got)
            EXPECT_EQ(std::string(l.user) + ":" + l.password, r.credentials);
    }
}

TEST_F(HttpAdjustments, SettingsFromTheEnvironmentReachTheCamera)
{
    // Read as UTF-8 whatever the locale, the C locale included.
    ScopedCharacterLocale plain("C");
    const char* texts[] = {"ntp.example.net", "10.77.0.9", "a:b@c/d?e#f%g&h=i+j k",
                           "zeit.\xC3\xBC\xE2\x82\xAC.example"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ScopedEnv login("TARVICTOOL_CAMERA_LOGIN", text);
        ScopedEnv server("TARVICTOOL_NTP_SERVER", text);
        sim.setCameras({cameraWithLogin(text, text)});
        sim.clearLog();
        EXPECT_EQ(1, adjust(cameraLoginSetting()));
        const std::vector<SimHttpRequest> got = sim.httpRequests();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(std::string(text) + ":" + text, got[1].credentials);
        EXPECT_EQ((Strings{"TimeZone", "UseNtp", "NtpIP", "LocalTime"}), got[1].paramNames());
        EXPECT_EQ(text, got[1].param("NtpIP"));
    }
}

TEST_F(HttpAdjustments, LoginNeverReachesStandardError)
{
    const std::string login = "Geheim-Zugang-42";
    SimCamera good = cameraWithLogin(login, login);
    SimCamera refusing = good;
    refusing.httpAnswers = {HttpAnswer::Ok, HttpAnswer::Refuse};
    SimCamera denying = good;
    denying.httpAnswers = {HttpAnswer::Status401};
    const struct
    {
        const char* what;
        SimCamera camera;
        const char* address;
    } runs[] = {{"success", good, kCameraAddress},
                {"time request refused", refusing, kCameraAddress},
                {"401", denying, kCameraAddress},
                {"nothing listening", good, "10.77.0.2"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        sim.setCameras({run.camera});
        StderrCapture capture;
        capture.start();
        adjust(login, login, run.address);
        const std::string text = capture.stop();
        EXPECT_EQ(std::string::npos, text.find(login)) << text;
        EXPECT_EQ("", text);
    }
}

// Runs `work` in a child process and returns its exit status, or -1 when
// the child was still running after `limit` (it is then killed), so that a
// hang fails one test instead of holding the whole test program.
int exitStatusInChild(const std::function<int()>& work, std::chrono::seconds limit)
{
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return -1;
    }
    if (child == 0)
        _exit(work());
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tool adjusts cameras while the toolkit's main loop runs, where the
// client could wait inside that loop. A camera that ends the connection
// before its status line (at once, after a while, or with a reset) must fail
// the adjustment when it does so, long before the client's time-out (60 s).
TEST_F(HttpAdjustments, UnansweredConnectionFailsAtItsEndInsideTheMainLoop)
{
    for (const HttpAnswer answer : {HttpAnswer::Drop, HttpAnswer::SlowDrop, HttpAnswer::Reset}) {
        SCOPED_TRACE(httpAnswerName(answer));
        SimCamera cam = cameraAnswering({answer});
        cam.httpDelayMs = 1000;
        sim.setCameras({cam});
        sim.clearLog();
        const int status = exitStatusInChild(
            [] {
                // The console application object: wxTheApp would downcast
                // it to the GUI class.
                wxAppConsole* const app = wxAppConsole::GetInstance();
                int result = -1;
                app->CallAfter([app, &result] {
                    result = adjust(kDefaultLogin);
                    app->ExitMainLoop();
                });
                app->MainLoop();
                return result;
            },
            std::chrono::seconds(20));
        EXPECT_EQ(0, status) << "-1: still waiting after 20 s";
        EXPECT_EQ(Strings{std::string(httpAnswerName(answer)) + " 0"},
                  answersIn(sim.httpRequests()));
    }
}

// Cameras that hold a request in every other way: each request still ends
// within the client's 60 s, counted from its start, and counts as answered
// exactly when its status line and headers came in time.
TEST_F(HttpAdjustments, EveryRequestEndsWithinItsTimeLimit)
{
    const struct
    {
        HttpAnswer answer;
        unsigned delayMs;
        int result;
    } cases[] = {
        {HttpAnswer::NoSyn, 0, 0},           // SYN never answered
        {HttpAnswer::TrickleHead, 2000, 0},  // the head, one byte every 2 s
        {HttpAnswer::TrickleBody, 500, 1},   // the body, one byte every 0.5 s
        {HttpAnswer::Hold, 0, 1},            // a few body bytes, then silence
    };
    const size_t n = sizeof cases / sizeof cases[0];
    std::vector<SimCamera> cams;
    for (size_t i = 0; i < n; ++i) {
        SimCamera cam = defaultCamera(static_cast<unsigned>(i + 1));
        cam.httpAnswers = {cases[i].answer};
        cam.httpDelayMs = cases[i].delayMs;
        cams.push_back(cam);
    }
    sim.setCameras(cams);
    // All at once, one thread each: the cases take a minute apiece.
    std::vector<int> results(n, -1);
    std::vector<double> seconds(n, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            const auto start = std::chrono::steady_clock::now();
            results[i] = touchUrl(wxString::Format("http://pelut:pelut@%s/SetMultimedia.cgi?FPS=5",
                                                   cams[i].ip));
            seconds[i] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(httpAnswerName(cases[i].answer));
        EXPECT_EQ(cases[i].result, results[i]);
        EXPECT_GE(seconds[i], 59.0);
        EXPECT_LE(seconds[i], 62.0);
    }
}

// While a request waits, the events that reach the running main loop are
// handled: through a camera's two 3 s silences another thread sends an
// event, waits until it has been handled and sends the next 100 ms later.
// When the request ends, every event sent but the last one is handled, and
// some were handled during the second silence.
TEST_F(HttpAdjustments, EventsAreHandledWhileARequestWaits)
{
    SimCamera cam = cameraAnswering({HttpAnswer::Slow});
    cam.httpDelayMs = 3000;
    sim.setCameras({cam});
    const int verdict = exitStatusInChild(
        [] {
            std::atomic<bool> done(false);
            std::atomic<int> sent(0);
            std::atomic<int> handled(0);
            std::atomic<long> lastHandledMs(-1);  // after the request began
            int result = -1;
            int sentThen = 0, handledThen = 0;
            long requestMs = 0;
            wxAppConsole* const app = wxAppConsole::GetInstance();  // not wxTheApp: see above
            app->CallAfter([&] {
                const auto start = std::chrono::steady_clock::now();
                const auto since = [start] {
                    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
                };
                std::thread sender([&] {
                    while (!done) {
                        const int number = ++sent;
                        app->CallAfter([&, since] {
                            lastHandledMs = since();
                            ++handled;
                        });
                        while (!done && handled < number)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                });
                result = adjust(kDefaultLogin);
                handledThen = handled;
                sentThen = sent;
                requestMs = since();
                done = true;
                sender.join();
                app->ExitMainLoop();
            });
            app->MainLoop();
            std::fprintf(stderr, "request %ld ms, result %d, %d events sent, %d handled, last at %ld ms\n",
                         requestMs, result, sentThen, handledThen, lastHandledMs.load());
            if (result != 1)
                return 1;
            if (handledThen < sentThen - 1)
                return 2;
            // The second request's silence began 3 s after the first one's.
            if (lastHandledMs < 3500)
                return 3;
            return 0;
        },
        std::chrono::seconds(20));
    EXPECT_NE(1, verdict) << "the request failed";
    EXPECT_NE(2, verdict) << "events sent during the request were left unhandled";
    EXPECT_NE(3, verdict) << "no event was handled during the second request's wait";
    EXPECT_EQ(0, verdict) << "-1: still waiting after 20 s";
}

// One connection on a loopback port of this namespace, answered with
// `reply` once the request's head has come; returns the request's bytes.
class OneReplyServer
{
public:
    explicit OneReplyServer(const std::string& reply)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(m_listener, 1) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, reply] {
            // A client that never connects, or never ends its request, must
            // not hold the test: it fails within a bound.
            pollfd waiting{m_listener, POLLIN, 0};
            if (poll(&waiting, 1, kWaitMs) != 1) {
                m_failure = "the client did not connect";
                return;
            }
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0) {
                m_failure = "accept failed";
                return;
            }
            const timeval limit{kWaitMs / 1000, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            char buffer[4096];
            while (m_request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                m_request.append(buffer, static_cast<size_t>(n));
            }
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(fd);
        });
    }
    ~OneReplyServer()
    {
        // Wakes a wait for a client that a failed test never started.
        shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    unsigned short port() const { return m_port; }
    // The request's bytes; a failure of the test when the client sent none.
    std::string request()
    {
        m_thread.join();
        EXPECT_EQ("", m_failure);
        return m_request;
    }

private:
    static const int kWaitMs = 15000;
    int m_listener = -1;
    std::string m_failure;
    unsigned short m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

// How the client reads a reply's head: the status is the second word of a
// line holding "HTTP/"; a first line without it is an answer with no
// headers; the head must end with its empty line.
TEST(HttpClient, TheReplysHeadDecides)
{
    const struct
    {
        const char* reply;
        bool answered;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", true},
        {"HTTP/1.1  204 No Content\r\n\r\n", true},  // two blanks
        {"HTTP/1.0 301 Moved\nLocation: /x\n\n", true},  // bare line feeds
        {"HTTP/1.0 100 Continue\r\n\r\n", true},
        {"hello, no status line\n", true},
        {"HTTP/1.0 404 Not Found\r\n\r\n", false},
        {"HTTP/1.0 500\r\n\r\n", false},
        {"HTTP/1.0\r\n\r\n", false},                     // no status
        {"HTTP/1.0 200 OK\r\nServer: x\r\n", false},     // closed within the head
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        OneReplyServer server(c.reply);
        HttpTarget target;
        ASSERT_TRUE(parseHttpUrl("http://pelut:pelut@127.0.0.1:" +
                                     std::to_string(server.port()) + "/SetMultimedia.cgi?FPS=5",
                                 &target));
        EXPECT_EQ(c.answered, httpGet(target, 1023, std::chrono::seconds(10), nullptr,
                                      std::chrono::milliseconds(10)));
        EXPECT_EQ("GET /SetMultimedia.cgi?FPS=5 HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                  "Authorization: Basic cGVsdXQ6cGVsdXQ=\r\n\r\n",
                  server.request());
    }
}

} // namespace

int main(int argc, char** argv)
{
    requireHarnessNamespace();
    // A proxy named in the environment (HTTP_PROXY) is not for cameras:
    // their requests must go straight to them whatever the environment says.
    setenv("HTTP_PROXY", kEnvironmentProxy, 1);
    wxInitializer toolkit;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
