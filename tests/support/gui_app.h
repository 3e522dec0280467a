#pragma once

#include <QGuiApplication>

// Print tests measure fonts, which needs a GUI application but no widgets.
inline QGuiApplication &guiTestApp()
{
    if (auto *existing = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "test_print";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    return *app;
}
