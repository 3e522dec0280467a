#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// Command-line words: a command, its positional arguments, and options that may stand anywhere,
// before or after the command name.
struct Arguments {
    QString command;
    QStringList positionals;
    QMap<QString, QString> values; // options with a value, by long name
    QSet<QString> flags;           // options without a value, by long name
    QString error;                 // usage error, empty when the words parse

    bool has(const QString &flag) const { return flags.contains(flag); }
    QString value(const QString &option, const QString &fallback = {}) const { return values.value(option, fallback); }
    bool hasValue(const QString &option) const { return values.contains(option); }
};

Arguments parseArguments(const QStringList &words);
