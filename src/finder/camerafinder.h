// Camera discovery and configuration: the camera record, the finder
// interface and its UDP/HTTP implementation for Tarvic cameras.
//
// This is the network engine of the tool; it uses wxBase and wxNet only
// and must stay free of GUI headers.
#ifndef TARVIC_CAMERAFINDER_H
#define TARVIC_CAMERAFINDER_H

#include <cstddef>
#include <set>
#include <string>

#include <wx/string.h>

// The network settings of one camera. Addresses are dotted-decimal texts,
// the MAC is "XX:XX:XX:XX:XX:XX" with upper-case hex digits when it comes
// from a camera, and whatever the user typed when it comes from the form.
struct camera_data
{
    camera_data();
    camera_data(const camera_data& other);
    camera_data& operator=(const camera_data& other) = default;
    ~camera_data();

    // Records are ordered by MAC text alone, in descending order: a set of
    // records holds one record per MAC and iterates from the greatest MAC.
    bool operator<(const camera_data& other) const;

    wxString ip;
    wxString mac;
    wxString netmask;
    wxString gateway;
    wxString name;
    wxString httpPort;  // as the camera reports it; never sent back
    wxString dns1;
    wxString dns2;
    bool dhcp;
};

typedef std::set<camera_data> camera_set;

// What a caller needs to find and configure cameras. Every operation
// blocks until it is done; none keeps a socket open afterwards.
class CameraFinder
{
public:
    virtual ~CameraFinder();

    // Broadcasts the search request five times and collects the replies
    // for about half a second. Each of the three pointers may be null:
    // the counter grows by one per reply datagram, the set receives one
    // record per MAC (the first reply wins), and the error text is set
    // only on failure. Returns -1, with the system's reason in the error
    // text and nothing sent, when the receiving socket could not be created
    // or could not be bound to its port (another program holds it); 1
    // otherwise.
    virtual int Search(unsigned int* count, camera_set* cams, wxString* error) = 0;

    // Broadcasts new network settings for the camera whose MAC stands in
    // cam.mac, then runs a full search whose results are dropped. A subnet
    // mask that netmaskAccepted() refuses is not sent at all.
    virtual void SendSettings(const camera_data& cam) = 0;

    // Sets the camera's frame rate, then its time zone and clock, over
    // HTTP at cam.ip. Returns 1 when both requests succeeded, else 0.
    virtual int SetSensibleDefaults(const camera_data& cam, const wxString& user,
                                    const wxString& password) = 0;
};

class TarvicFinder : public CameraFinder
{
public:
    int Search(unsigned int* count, camera_set* cams, wxString* error) override;
    void SendSettings(const camera_data& cam) override;
    int SetSensibleDefaults(const camera_data& cam, const wxString& user,
                            const wxString& password) override;
};

// True when SendSettings will send a record with this subnet mask: the
// first octet, read the way the settings datagram reads it, must be 255.
bool netmaskAccepted(const wxString& netmask);

// The camera login used as both user and password of the HTTP adjustments
// (environment TARVICTOOL_CAMERA_LOGIN, default "pelut"), and the NTP server
// the cameras are told of (TARVICTOOL_NTP_SERVER, default "pool.ntp.org").
wxString cameraLoginSetting();
wxString ntpServerSetting();

// A camera keeps at most this many bytes of its name.
const size_t kCameraNameBytes = 18;

// The bytes a name goes to a camera as: UTF-8, except that a character
// standing for a byte the camera gave that was not UTF-8 is that byte again.
std::string cameraNameBytes(const wxString& name);
// How many of the name's first characters fit, bytes whole, into `room` bytes.
size_t cameraNameFit(const wxString& name, size_t room);

// A text for a diagnostic line on standard error: in the locale's multibyte
// encoding, or in UTF-8 where the locale's encoding cannot represent it.
std::string diagnosticText(const wxString& text);

// Plain UDP socket helpers. create_udp_socket returns an IPv4 UDP socket
// bound to 0.0.0.0:port (0 = any port), -1 when none could be created; a
// socket whose bind failed is still returned, unbound.
int create_udp_socket(int port);
int setSocketNonblock(int fd);
void closesocket(int fd);

#endif
