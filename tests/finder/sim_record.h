// The record the finder should make of a well-behaved simulated camera.
#ifndef TARVIC_TESTS_SIM_RECORD_H
#define TARVIC_TESTS_SIM_RECORD_H

#include "camerafinder.h"
#include "simcamera.h"

inline camera_data recordOf(const SimCamera& sim)
{
    camera_data cam;
    cam.ip = sim.ip;
    cam.mac = sim.mac;
    cam.netmask = sim.netmask;
    cam.gateway = sim.gateway;
    cam.name = wxString::FromUTF8(sim.name.data(), sim.name.size());
    cam.httpPort = sim.httpPort;
    cam.dns1 = sim.dns1;
    cam.dns2 = sim.dns2;
    cam.dhcp = sim.dhcp;
    return cam;
}

#endif
