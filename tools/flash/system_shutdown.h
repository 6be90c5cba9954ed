// Powering the computer off or restarting it, as the flash tool's operator chooses. The
// requests go through ISystemShutdown; with QCTOOL_SHUTDOWN_RECORD set to a file path (the
// tests' seam: under Wine a real request would end the session) each request appends
// "poweroff" or "restart" to that file instead and succeeds.
#pragma once

class ISystemShutdown {
public:
    // True when the request was accepted.
    virtual bool Request(bool restart) = 0;

protected:
    ~ISystemShutdown() = default;
};

// The shutdown of this process: the recorded one when the variable is set, else the system's.
ISystemShutdown* ProcessShutdown();
