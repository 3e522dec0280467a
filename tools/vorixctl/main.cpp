#include "arguments.h"
#include "file_commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char *const kToolHelp =
    "Usage: vorixctl [options] COMMAND [arguments]\n"
    "\n"
    "Creates, inspects, changes and compares VorixSet settings files (*.TVS).\n"
    "\n"
    "Commands:\n"
    "  new -o OUT.tvs                    write the selected model's defaults\n"
    "  show FILE.tvs [--json]            list every setting in record order\n"
    "  set FILE.tvs SETTING=VALUE... -o OUT.tvs\n"
    "                                    change settings as a user would type them\n"
    "  diff A.tvs B.tvs                  list the settings that differ\n"
    "\n"
    "Options (before or after the command):\n"
    "  --folder DIR   the program folder with Config.ini, language files and templates\n"
    "                 (default: the folder VorixSet uses)\n"
    "  --model N      model list position (default: Config.ini [Setup] Intercom)\n"
    "  --help         this text, or a command's own help after the command name\n"
    "\n"
    "Exit status: 0 success, 1 files differ (diff), 2 bad usage, an unreadable or damaged\n"
    "file, or a refused value.\n";

struct Command {
    const char *name;
    int (*run)(const Arguments &, Console &);
    const char *help;
};

const Command kCommands[] = {
    {"new", runNew,
     "Usage: vorixctl [--folder DIR] [--model N] new -o OUT.tvs\n\n"
     "Writes a settings file holding the defaults of the selected model: its template's\n"
     "Defaults section, then its restrictions and forced values.\n"},
    {"show", runShow,
     "Usage: vorixctl show FILE.tvs [--json]\n\n"
     "Lists every setting in record order, one line each: record number, tab, tag, tab,\n"
     "value as stored in the file. --json prints one object {tag: value}.\n"},
    {"set", runSet,
     "Usage: vorixctl [--folder DIR] set FILE.tvs SETTING=VALUE... -o OUT.tvs\n\n"
     "SETTING is a control name (Edit59, ComboBox4, CheckBox3, or an option button such as\n"
     "RadioButton30 with the value 1 to select it) or a file tag (Dton, Mode).\n"
     "Text values go through the field's key filter and leave-field rule, as if typed:\n"
     "Edit59=125 is stored as 130. List and choice values are 0-based indexes, flags 0 or 1.\n"
     "A value the rules refuse is an error and nothing is written.\n"},
    {"diff", runDiff,
     "Usage: vorixctl diff A.tvs B.tvs\n\n"
     "Prints one line per differing setting: tag, tab, value in A, tab, value in B.\n"
     "Exit status 0 when the files hold the same settings, 1 when they differ.\n"},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    Console io{out, err};

    const Arguments args = parseArguments(app.arguments().mid(1));
    if (!args.error.isEmpty()) {
        err << "vorixctl: " << args.error << "\n" << "Try 'vorixctl --help'." << Qt::endl;
        return Exit::kUsage;
    }
    if (args.command.isEmpty()) {
        (args.has("help") ? out : err) << kToolHelp;
        return args.has("help") ? Exit::kOk : Exit::kUsage;
    }
    for (const Command &c : kCommands) {
        if (args.command != QLatin1String(c.name))
            continue;
        if (args.has("help")) {
            out << c.help;
            return Exit::kOk;
        }
        return c.run(args, io);
    }
    err << "vorixctl: unknown command '" << args.command << "'\nTry 'vorixctl --help'." << Qt::endl;
    return Exit::kUsage;
}
