#pragma once

#include <QtGlobal>

#include <functional>

// The device's end of an emulated line: bytes from the PC arrive in `receive`, the device's
// own bytes leave through `transmit`, which the transport (emulated cable, serial port or
// pseudo-terminal) sets. A device paces its replies itself when asked to.
class DeviceEndpoint {
public:
    virtual ~DeviceEndpoint() = default;
    virtual void receive(quint8 byte) = 0;
    // The PC opened or closed its end of the line.
    virtual void lineOpened() {}
    virtual void lineClosed() {}

    std::function<void(quint8)> transmit;
};
