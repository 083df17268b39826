// A check, made from the host side of the harness, that the simulator
// answers across the namespaces: its cameras answer a search request sent
// as the tool sends one, and the simulator has taken it.
#ifndef CAMSIM_ANSWER_PROBE_H
#define CAMSIM_ANSWER_PROBE_H

#include <chrono>
#include <string>

// Broadcasts search requests over `iface` from UDP port 4022 until every
// camera of the simulator behind `controlPath` that answers searches has
// answered one (with no such camera: until the simulator has logged one),
// then takes in the answers to every request the simulator logged, so that
// none arrives later, and clears the simulator's logs. True once done;
// false with the reason when `limit` passes first or the port or the
// simulator cannot be had. Needs port 4022 free: call it before a program
// that searches starts.
bool awaitSimulatorAnswers(const std::string& controlPath, const std::string& iface,
                           std::chrono::milliseconds limit, std::string* why);

#endif
