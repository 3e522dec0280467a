/*
 * Keeps a painter active on a paged device for the object's lifetime; page breaks and measurements
 * go to the device, which must outlive this object.
 */
#include "print_target.h"

#include <QPagedPaintDevice>

PagedPrintTarget::PagedPrintTarget(QPagedPaintDevice &device) : m_device(device)
{
    m_painter.begin(&m_device);
}

PagedPrintTarget::~PagedPrintTarget()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool PagedPrintTarget::newPage()
{
    return m_device.newPage();
}

QSize PagedPrintTarget::printableDots() const
{
    return {m_device.width(), m_device.height()};
}

int PagedPrintTarget::dotsPerInchX() const
{
    return m_device.logicalDpiX();
}
