/*
 * Stacks a painter on a PDF writer on a save file, so that drawing ends up in a file that is put
 * in place only on commit.
 */
#include "pdf_file.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

PdfFile::PdfFile(const QString &path, const QString &title) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        return;
    m_writer = std::make_unique<QPdfWriter>(&m_file);
    m_writer->setResolution(kDotsPerInch);
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("VorixSet"));
    m_writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_target = std::make_unique<PagedPrintTarget>(*m_writer);
}

PdfFile::~PdfFile() = default;

bool PdfFile::isOpen() const
{
    return m_target && m_target->isActive();
}

bool PdfFile::commit()
{
    if (!isOpen())
        return false;
    // The painter must end before its writer goes, and both before the file is committed.
    m_target.reset();
    m_writer.reset();
    return m_file.commit();
}
