/*
 * Turns the command line into an Arguments value in one pass from left to right. Two tables decide
 * whether a word is an option with a value or a flag; of the rest, the first becomes the command
 * and later ones positionals. The first usage error ends the pass, so callers must check the error
 * before using the other fields, which may be half filled.
 */
#include "arguments.h"

namespace {

// Long names of the options that take a value, with their short spellings.
const QMap<QString, QString> kValueOptions = {
    {"--folder", "folder"}, {"--model", "model"}, {"-o", "output"}, {"--output", "output"},
    {"--base", "base"},     {"--port", "port"},   {"--at", "at"},     {"--fault", "fault"},
    {"--method", "method"}, {"--lang", "lang"}, {"--size", "size"},
    {"--method", "method"}, {"--backup", "backup"}, {"--report", "report"}, {"--backups", "backups"},
};
const QMap<QString, QString> kFlagOptions = {
    {"--json", "json"}, {"--help", "help"}, {"-h", "help"}, {"--usb", "usb"},
    {"--demo", "demo"}, {"--yes", "yes"},   {"--log", "log"},  {"--version", "version"},
    {"--check", "check"}, {"--one-button", "one-button"},
    {"--check", "check"}, {"--verify", "verify"}, {"--changed-only", "changed-only"}, {"--set-clock", "set-clock"},
};

} // namespace

Arguments parseArguments(const QStringList &words)
{
    Arguments a;
    for (int i = 0; i < words.size(); ++i) {
        QString word = words[i];
        QString inlineValue;
        bool hasInline = false;
        // Only the first equals sign splits, so --output=a=b.txt gives the value "a=b.txt". Short
        // options are not split: -o=x is refused as unknown.
        if (word.startsWith(QLatin1String("--")) && word.contains(u'=')) {
            inlineValue = word.mid(word.indexOf(u'=') + 1);
            word = word.left(word.indexOf(u'='));
            hasInline = true;
        }
        if (kValueOptions.contains(word)) {
            const QString name = kValueOptions.value(word);
            if (hasInline) {
                a.values[name] = inlineValue;
            } else if (i + 1 < words.size()) {
                // The next word is taken whatever it looks like, even with a leading dash. A
                // repeated option keeps its last value.
                a.values[name] = words[++i];
            } else {
                a.error = QStringLiteral("option %1 needs a value").arg(word);
                return a;
            }
        } else if (kFlagOptions.contains(word) && !hasInline) {
            a.flags.insert(kFlagOptions.value(word));
        } else if (word.startsWith(u'-') && word.size() > 1 && !(word.size() > 1 && word[1].isDigit())) {
            a.error = QStringLiteral("unknown option %1").arg(words[i]);
            return a;
        } else if (a.command.isEmpty()) {
            a.command = word;
        } else {
            a.positionals << words[i];
        }
    }
    return a;
}
