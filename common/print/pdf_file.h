#pragma once

#include "print_target.h"

#include <QSaveFile>
#include <QString>

#include <memory>

class QPdfWriter;

// A print job into a PDF file: A4 portrait at 1200 dots per inch, the whole sheet printable.
// The file appears only when `commit` succeeds, so a failed job leaves what was there before.
class PdfFile {
public:
    static constexpr int kDotsPerInch = 1200;

    PdfFile(const QString &path, const QString &title);
    ~PdfFile();
    // False when the file could not be created; `errorString` says why.
    bool isOpen() const;
    PrintTarget &target() { return *m_target; }
    // Ends the document and puts the file in place.
    bool commit();
    QString errorString() const { return m_file.errorString(); }

private:
    QSaveFile m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<PagedPrintTarget> m_target;
};
