/*
 * Turns a saved label file into a PDF. The file's extension picks one of two paths: a text sheet
 * laid out by the label code of the selected intercom model, or picture panels laid out by a label
 * size. Both paths read and check their input first and only then pass a drawing callback to the
 * shared PDF writer, which opens the output, runs the callback and commits. Bad input ends the
 * command through usageError, while a picture that cannot be used costs only a warning on stderr.
 */
#include "labels_command.h"

#include "command_support.h"
#include "configurator.h"
#include "label_file.h"
#include "label_sheet.h"
#include "pdf_file.h"
#include "picture_label_file.h"
#include "picture_labels.h"
#include "program_folder.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <functional>

namespace {

const QString kUsage =
    QStringLiteral("usage: vorixctl labels FILE.tvl|FILE.idl -o OUT.pdf [--model N] [--one-button] [--size 1..4]");

// Runs draw at most once, and only when the output could be opened. It finishes before returning,
// so callers may pass a lambda that captures their locals by reference.
int writePdf(const Arguments &args, Console &io, const std::function<void(PrintTarget &)> &draw)
{
    const QString out = args.value("output");
    PdfFile pdf(out, QString::fromLatin1(LabelFile::kJobTitle));
    if (!pdf.isOpen())
        return usageError(io, QStringLiteral("cannot write %1: %2").arg(out, pdf.errorString()));
    draw(pdf.target());
    if (!pdf.commit())
        return usageError(io, QStringLiteral("cannot write %1: %2").arg(out, pdf.errorString()));
    return Exit::kOk;
}

int printSheet(const Arguments &args, Console &io, const QString &path)
{
    const Result<QStringList> texts = readLabelFile(path);
    if (!texts)
        return usageError(io, oneLine(texts.error()));
    const QString folder = args.hasValue("folder") ? args.value("folder") : ProgramFolder::resolve(QStringLiteral("VorixSet"));
    Configurator program(folder);
    if (Status s = program.open(); !s)
        return usageError(io, oneLine(s.error()));
    // The model has to be applied before the label code is read below, because the code comes from
    // the selected model's template.
    if (auto refused = applyModelOption(args, program))
        return usageError(io, *refused);
    const QString code = program.settings().templateState().labelCode;
    const QString model = program.models().value(program.modelPosition()).name;
    // The window opens no label sheet for these models either.
    if (code == QLatin1String("0"))
        return usageError(io, QStringLiteral("the model %1 has no button labels").arg(model));
    if (code == QLatin1String("4"))
        return usageError(io, QStringLiteral("the model %1 takes picture labels (*.idl), not a label sheet").arg(model));
    const LabelLayout layout = labelLayout(code, args.has("one-button"));
    return writePdf(args, io, [&](PrintTarget &target) { printLabelSheet(target, *texts, layout); });
}

int printPictures(const Arguments &args, Console &io, const QString &path)
{
    std::optional<int> size;
    if (args.hasValue("size")) {
        bool ok = false;
        const int n = args.value("size").toInt(&ok);
        // Text that is no number, such as "2x", clears ok, and 0 or 5 fails the range test. The
        // limit 4 is spelled out in the message and in kUsage, so both must follow kSizes.
        if (!ok || n < 1 || n > PictureLabels::kSizes)
            return usageError(io, QStringLiteral("--size takes a label size from 1 to 4"));
        size = n;
    }
    const Result<PictureLabelFile> file = readPictureLabelFile(path);
    if (!file)
        return usageError(io, oneLine(file.error()));
    // A stored size that selects none leaves the window's first size.
    const int labelSize = size.value_or(file->size.value_or(1));
    // At a size without pictures the loop below loads none, so nobody is warned about a picture
    // that would not be printed anyway.
    const bool pictures = pictureLabelSize(labelSize).pictures;

    // As the window prints a file just opened: the pictures it names, none chosen in this run.
    std::array<PictureLabelPanel, PictureLabels::kPanels> panels;
    const QString folder = QFileInfo(path).absolutePath();
    for (int k = 0; k < PictureLabels::kPanels; ++k) {
        PictureLabelPanel &panel = panels[k];
        // Panel k owns the kLines texts that start at k * kLines. When the file holds fewer, mid
        // gives a shorter or empty list instead of failing.
        panel.lines = file->texts.mid(k * PictureLabels::kLines, PictureLabels::kLines);
        const QString name = file->pictures.value(k);
        if (!pictures || name.size() < PictureLabels::kShortestPictureName)
            continue;
        const LabelPicture picture = loadLabelPicture(picturePath(name, folder));
        if (picture.refusal != PictureRefusal::None) {
            const QString why = picture.refusal == PictureRefusal::TooLarge
                ? QStringLiteral("larger than %1 x %2 pixels").arg(PictureLabels::kMaxPictureWidth).arg(PictureLabels::kMaxPictureHeight)
                : QStringLiteral("cannot be read");
            io.err << "vorixctl: the picture of panel " << k + 1 << " (" << name << ") " << why
                   << "; the label is printed without it" << Qt::endl;
        }
        panel.picture = picture.image;
        // Only the lines this size prints count as text: at a size of two lines, a panel whose
        // third line alone is filled still gets the warning.
        const QStringList used = panel.lines.mid(0, pictureLabelSize(labelSize).lines);
        if (std::all_of(used.begin(), used.end(), [](const QString &l) { return l.isEmpty(); })) {
            io.err << "vorixctl: panel " << k + 1 << " has a picture and no text; like the window after Open, "
                   << "it prints no label" << Qt::endl;
        }
    }
    return writePdf(args, io, [&](PrintTarget &target) { printPictureLabels(target, panels, labelSize); });
}

} // namespace

// The extension alone chooses the path; the content is first examined by that path's own reader.
// The comparison is with upper-case names.
int runLabels(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1 || !args.hasValue("output"))
        return usageError(io, kUsage);
    const QString path = args.positionals.first();
    const QString extension = labelFileExtension(path);
    if (extension == QLatin1String("TVL"))
        return printSheet(args, io, path);
    if (extension == QLatin1String("IDL"))
        return printPictures(args, io, path);
    return usageError(io, QStringLiteral("%1 is neither a label sheet (*.tvl) nor picture labels (*.idl)").arg(path));
}
