// Renders every page of the main window and every secondary window to PNG files, in each
// language given, on the emulated intercom. Run it under a virtual display (scripts/screenshots.sh).
#include "about_window.h"
#include "cable_window.h"
#include "help_window.h"
#include "main_window.h"
#include "program_folder.h"
#include "program_version.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Lets queued work (status polls, layout) run for a while before a picture is taken.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void save(QWidget *w, const QString &path)
{
    if (!w->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(ProgramVersionText());
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vorix-screenshots OUT_DIR LANGUAGE.lng...\n");
        return 2;
    }
    const QString out = args[1];
    QDir().mkpath(out);

    for (const QString &language : args.mid(2)) {
        QTemporaryDir folder;
        ProgramFolder::seed(ProgramFolder::executableFolder(), folder.path());
        QFile config(QDir(folder.path()).filePath(QStringLiteral("Config.ini")));
        config.open(QIODevice::WriteOnly);
        config.write("[Setup]\r\nLang=" + language.toLatin1() + "\r\nIntercom=1\r\n");
        config.close();

        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = true;
        TForm1 window(options);
        window.messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons,
                               QMessageBox::StandardButton) { return QMessageBox::No; };
        window.show();
        settle(3500);
        window.connection().controller().ReadAll();
        settle(1500);

        const QString prefix = QFileInfo(language).completeBaseName().toLower();
        for (int node = 0; node < NavNode::kCount; ++node) {
            window.selectNode(node);
            settle(50);
            save(&window, QDir(out).filePath(QStringLiteral("%1-page-%2.png").arg(prefix).arg(node, 2, 10, QLatin1Char('0'))));
        }
        const auto dialog = [&](QDialog *d, const char *name) {
            d->show();
            settle(100);
            save(d, QDir(out).filePath(QStringLiteral("%1-%2.png").arg(prefix, QLatin1String(name))));
            d->hide();
        };
        if (auto *cable = window.findChild<TForm22 *>())
            dialog(cable, "cable-window");
        if (auto *about = window.findChild<TForm2 *>()) {
            about->applyTexts(window.program().texts());
            dialog(about, "about-window");
        }
        if (auto *help = window.findChild<TForm3 *>()) {
            help->applyTexts(window.program().texts());
            dialog(help, "help-window");
        }
        window.connection().controller().stop();
        window.hide();
    }
    return 0;
}
