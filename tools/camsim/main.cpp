// camsim: simulated Tarvic cameras on one network interface, for tests
// that run inside a private network namespace.
//
//   camsim --iface IF --control PATH [--cameras N | --config FILE] [--verbose]
//   camsim --control PATH --request JSON   (send one control request)
//   camsim --control PATH --ping
//   camsim --control PATH --await-answers IF
//                               (from the host side: wait until a search
//                               sent over IF is answered, see answer_probe.h)
//
// Control requests, one JSON object per line, each answered by one line
// with "ok": true or "ok": false and "error":
//   {"op": "ping"}
//   {"op": "set_cameras", "cameras": [...]}  replaces the list; answers
//                                           once the addresses are set
//   {"op": "cameras"}                      -> "cameras": [...]
//   {"op": "log", "since": SEQ}            -> "datagrams": [...], "next",
//                                             "dropped"
//   {"op": "http_log", "since": SEQ}       -> "requests": [...], "next",
//                                             "dropped"
//   {"op": "clear_log"}                    clears both logs
//   {"op": "addresses"}                    -> "configured": [...]
//   {"op": "flood", "to": ADDR, "ms": N}   floods UDP port 4022 of ADDR with
//                                           replies of ever new MACs for N ms,
//                                           answering at once; N = 0 stops a
//                                           flood -> "sent": datagrams sent
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "answer_probe.h"
#include "control.h"
#include "control_client.h"
#include "eventloop.h"
#include "flood.h"
#include "simcamera_json.h"
#include "simulator.h"

using nlohmann::json;

namespace
{
std::vector<SimCamera> loadConfig(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    const json j = json::parse(in);
    return camerasFromJson(j.is_object() ? j.at("cameras") : j);
}

json dispatch(Simulator& sim, Flood& flood, const json& req)
{
    const std::string op = req.at("op").get<std::string>();
    json resp{{"ok", true}};
    if (op == "ping")
        resp["cameras"] = sim.cameras().size();
    else if (op == "set_cameras")
    {
        sim.setCameras(camerasFromJson(req.at("cameras")));
        resp["cameras"] = sim.cameras().size();
    }
    else if (op == "cameras")
        resp["cameras"] = camerasToJson(sim.cameras());
    else if (op == "log")
        resp.update(sim.logJson(req.value("since", uint64_t(0))));
    else if (op == "http_log")
        resp.update(sim.httpLogJson(req.value("since", uint64_t(0))));
    else if (op == "clear_log")
        sim.clearLog();
    else if (op == "addresses")
        resp.update(sim.addressesJson());
    else if (op == "flood")
    {
        const unsigned ms = req.value("ms", 0u);
        if (ms == 0)
            flood.stop();
        else
            flood.start(req.at("to").get<std::string>(), std::chrono::milliseconds(ms));
        resp["sent"] = flood.sent();
    }
    else
        throw std::runtime_error("unknown op: " + op);
    return resp;
}

int clientMode(const std::string& control, const std::string& request)
{
    try
    {
        const std::string line = controlRequest(control, request);
        std::cout << line << "\n";
        return json::parse(line).value("ok", false) ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "camsim: " << e.what() << "\n";
        return 1;
    }
}

int serve(const std::string& iface, const std::string& control, std::vector<SimCamera> cams,
          bool verbose)
{
    // Termination signals arrive through the loop, so that the addresses
    // are taken off the interface and the socket file is removed.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, s);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Do not outlive the harness that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int sigfd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    // Every camera address has a listening socket of its own.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max)
    {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    EventLoop loop;
    Simulator sim(loop, iface);
    sim.setVerbose(verbose);
    sim.setCameras(std::move(cams));
    loop.watch(sigfd, POLLIN, [&loop](short) { loop.stop(); });
    // The socket appears only now, so that a client that can connect finds
    // every address in place.
    Flood flood;
    ControlServer server(loop, control,
                         [&sim, &flood](const json& req) { return dispatch(sim, flood, req); });
    loop.run();
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Simulated Tarvic cameras for network tests"};
    std::string iface, control, config, request, probeIface;
    unsigned cameras = 0;
    bool verbose = false, ping = false;
    app.add_option("--iface", iface, "Interface that carries the camera addresses");
    app.add_option("--control", control, "Path of the control socket")->required();
    auto* camOpt = app.add_option("--cameras", cameras, "Start with N generated cameras");
    app.add_option("--config", config, "Start with the cameras of this JSON file")
        ->excludes(camOpt);
    app.add_flag("--verbose", verbose, "Echo every received datagram to stderr");
    auto* reqOpt = app.add_option("--request", request, "Send one control request and exit");
    app.add_flag("--ping", ping, "Ping the control socket and exit")->excludes(reqOpt);
    app.add_option("--await-answers", probeIface,
                   "Wait until a search sent over this interface is answered, then exit");
    CLI11_PARSE(app, argc, argv);

    if (!probeIface.empty())
    {
        std::string why;
        if (awaitSimulatorAnswers(control, probeIface, std::chrono::seconds(30), &why))
            return 0;
        std::cerr << "camsim: " << why << "\n";
        return 1;
    }
    if (ping)
        return clientMode(control, R"({"op":"ping"})");
    if (!request.empty())
        return clientMode(control, request);
    if (iface.empty())
    {
        std::cerr << "camsim: --iface is required\n";
        return 2;
    }
    try
    {
        std::vector<SimCamera> cams = config.empty() ? makeCameras(cameras) : loadConfig(config);
        return serve(iface, control, std::move(cams), verbose);
    }
    catch (const std::exception& e)
    {
        std::cerr << "camsim: " << e.what() << "\n";
        return 1;
    }
}
