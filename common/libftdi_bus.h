#pragma once

#include "ftdi_bus.h"

#include <QList>

struct ftdi_context;

// The FTDI cables attached to this machine, reached through libftdi1 and libusb.
class LibFtdiBus : public FtdiBus {
public:
    LibFtdiBus();
    ~LibFtdiBus() override;
    LibFtdiBus(const LibFtdiBus &) = delete;
    LibFtdiBus &operator=(const LibFtdiBus &) = delete;

    // Scans the bus and keeps the descriptions that `description` then serves by index.
    int deviceCount(quint32 &count) override;
    int description(int index, QByteArray &description) override;
    std::unique_ptr<FtdiDevice> open(const QByteArray &serial, int &status) override;

private:
    struct Found {
        QByteArray description;
        QByteArray serial;
    };
    int scan(QList<Found> &found);

    ftdi_context *m_context = nullptr;
    QList<Found> m_found;
    bool m_scanned = false;
};
