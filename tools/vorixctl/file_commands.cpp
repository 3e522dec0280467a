/*
 * Creates, shows, edits and compares settings files without an intercom. Creating and editing open
 * the program for its models, texts and templates, while showing and comparing work on the stored
 * records and the schema alone. An edit passes its assignments one by one through the schema, the
 * model's restrictions and the field's own checks, and the output file is written only when all
 * have been accepted. Failures give the usage status, and differing files have a status of their
 * own.
 */
#include "file_commands.h"

#include "command_support.h"
#include "configurator.h"
#include "model_template.h"
#include "program_folder.h"
#include "settings_file.h"

#include <memory>

namespace {

int usage(Console &io, const QString &message)
{
    io.err << "vorixctl: " << message << Qt::endl;
    return Exit::kUsage;
}

QString programFolder(const Arguments &args)
{
    if (args.hasValue("folder"))
        return args.value("folder");
    return ProgramFolder::resolve(QStringLiteral("VorixSet"));
}

// The program as it starts without a window: Config.ini, language and model list.
std::unique_ptr<Configurator> openProgram(const Arguments &args, Console &io)
{
    // An error from opening is printed here, so callers that get a null pointer only have to
    // return the usage status.
    auto conf = std::make_unique<Configurator>(programFolder(args));
    if (Status s = conf->open(); !s) {
        usage(io, s.error());
        return nullptr;
    }
    // The sink keeps a reference to io, which must therefore outlive the returned program. Line
    // breaks are taken out so that each message stays on one line.
    conf->setMessageSink([&io](const QString &text, const QString &, MessageIcon) {
        io.err << "vorixctl: " << QString(text).replace(u'\r', QString()).replace(u'\n', u' ') << Qt::endl;
    });
    return conf;
}

// Latin-1 turns each byte into exactly one character, so no stored byte is dropped or merged on
// the way to the output or the comparison.
QString storedValue(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

Result<QList<FixedRecord>> readRecords(const QString &path)
{
    return readSettingsRecords(path);
}

// Applies one SETTING=VALUE as a user would enter it; an error text when the value is refused.
QString assign(Configurator &conf, const IntercomSettings &restrictions, const QString &assignment, Console &io)
{
    const int eq = assignment.indexOf(u'=');
    // Covers a missing '=' (-1) and an empty name (0) alike. Only the first '=' splits the text,
    // so NAME=a=b gives the value "a=b".
    if (eq <= 0)
        return QStringLiteral("expected SETTING=VALUE, got '%1'").arg(assignment);
    const QString name = assignment.left(eq);
    const QString value = assignment.mid(eq + 1);
    IntercomSettings &s = conf.settings();
    const int i = s.schema().indexOf(name);
    if (i < 0)
        return QStringLiteral("unknown setting '%1'").arg(name);
    const SettingDef &d = s.schema().settings()[i];
    // The model's template decides what an installer could change in the window.
    const auto unavailable = [&](const QString &control) {
        // An empty string means available. The setting itself is asked about first, and for a
        // choice the selected member as well.
        return !restrictions.stateOf(control).enabled
            ? QStringLiteral("%1 is not available on this model").arg(control) : QString();
    };
    if (const QString e = unavailable(d.name); !e.isEmpty())
        return e;
    const auto integer = [&](int low, int high) -> std::optional<int> {
        bool ok = false;
        // toInt() reports failure for empty text, for trailing letters and for numbers too large
        // for an int, so all of these end as "no value" like a number outside the range.
        const int v = value.toInt(&ok);
        if (!ok || v < low || v > high)
            return std::nullopt;
        return v;
    };

    switch (d.kind) {
    case SettingKind::Choice: {
        // A choice can be set in two ways. With three members, naming the second one with the
        // value 1 gives index 1, and so does the setting's own name with the value 1.
        const bool member = d.members.contains(name, Qt::CaseInsensitive);
        int index = -1;
        if (member) {
            if (value != QLatin1String("1"))
                return QStringLiteral("%1: an option button takes the value 1, which selects it").arg(name);
            // contains() has already matched the name without regard to case, so this loop,
            // comparing in the same way, is sure to replace the -1.
            for (int m = 0; m < d.members.size(); ++m) {
                if (d.members[m].compare(name, Qt::CaseInsensitive) == 0)
                    index = m;
            }
        } else if (auto v = integer(0, int(d.members.size()) - 1)) {
            index = *v;
        } else {
            return QStringLiteral("%1 (%2) takes a member index from 0 to %3").arg(name, d.tag).arg(d.members.size() - 1);
        }
        // The group may be enabled while one of its options is not, so the chosen member needs its
        // own test.
        if (const QString e = unavailable(d.members[index]); !e.isEmpty())
            return e;
        s.setIndexAt(i, index);
        return {};
    }
    case SettingKind::Flag:
        // Compared as text, which refuses spellings such as "01" or "+1" that toInt() would
        // accept.
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            return QStringLiteral("%1 (%2) takes 0 or 1").arg(name, d.tag);
        s.setIndexAt(i, value.toInt());
        return {};
    case SettingKind::List: {
        const int count = s.itemCount(i);
        const auto v = integer(-1, count - 1);
        if (!v)
            return QStringLiteral("%1 (%2) takes an item index from 0 to %3").arg(name, d.tag).arg(count - 1);
        s.setIndexAt(i, *v);
        // Called once the new index is in place, so that the field's own follow-up works on the
        // new value.
        s.LeaveField(d.name);
        return {};
    }
    case SettingKind::Text: {
        s.setTextAt(i, s.typed(d.name, value));
        const LeaveFieldResult r = s.LeaveField(d.name);
        // A message does not always mean refusal. If refused is set, the assignment fails with the
        // text; otherwise the text is printed as a remark and the run goes on.
        if (r.message) {
            const QString text = conf.texts().message(*r.message).replace(u'\r', QString()).replace(u'\n', u' ');
            if (r.refused)
                return QStringLiteral("%1 (%2) = '%3': %4").arg(d.name, d.tag, value, text);
            io.err << "vorixctl: " << d.name << " (" << d.tag << "): " << text << Qt::endl;
        }
        return {};
    }
    }
    return {};
}

} // namespace

int runNew(const Arguments &args, Console &io)
{
    if (!args.hasValue("output") || !args.positionals.isEmpty())
        return usage(io, QStringLiteral("usage: vorixctl [--folder DIR] [--model N] new -o OUT.tvs"));
    auto conf = openProgram(args, io);
    if (!conf)
        return Exit::kUsage;
    if (args.hasValue("model")) {
        bool ok = false;
        const int model = args.value("model").toInt(&ok);
        // Positions count from 0, so a list of three models takes 0 to 2. The test has to wait
        // until the program is open, because the list comes from it.
        if (!ok || model < 0 || model >= conf->models().size())
            return usage(io, QStringLiteral("--model takes a model list position from 0 to %1").arg(conf->models().size() - 1));
        conf->selectModel(model);
    }
    conf->loadModelDefaults();
    conf->applyTemplate();
    if (Status s = WriteSettingsFile(conf->settings(), args.value("output"), nullptr); !s)
        return usage(io, s.error());
    return Exit::kOk;
}

int runShow(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1)
        return usage(io, QStringLiteral("usage: vorixctl show FILE.tvs [--json]"));
    auto records = readRecords(args.positionals.first());
    if (!records)
        return usage(io, records.error());
    const SettingsSchema &schema = SettingsSchema::instance();
    if (args.has("json")) {
        io.out << "{";
        for (int r = 0; r < records->size(); ++r) {
            // The list counts from 0 but the schema counts records from 1, hence r + 1. The
            // separator goes before each entry except the first, so no comma is left at the end.
            io.out << (r ? ",\n " : "") << jsonString(schema.byRecord(r + 1).tag) << ": "
                   << jsonString(storedValue(records->at(r).value));
        }
        io.out << "}" << Qt::endl;
        return Exit::kOk;
    }
    for (int r = 0; r < records->size(); ++r)
        io.out << r + 1 << '\t' << schema.byRecord(r + 1).tag << '\t' << storedValue(records->at(r).value) << '\n';
    io.out.flush();
    return Exit::kOk;
}

int runSet(const Arguments &args, Console &io)
{
    if (args.positionals.size() < 2 || !args.hasValue("output"))
        return usage(io, QStringLiteral("usage: vorixctl set FILE.tvs SETTING=VALUE... -o OUT.tvs"));
    auto conf = openProgram(args, io);
    if (!conf)
        return Exit::kUsage;
    IntercomSettings &s = conf->settings();
    if (Status st = ReadSettingsFile(s, args.positionals.first(), nullptr); !st)
        return usage(io, st.error());

    // The file's model decides the limits that typed values are checked against.
    IntercomSettings restrictions;
    // The template is applied to a separate object, which keeps whatever it does to values away
    // from those just read from the file. Only the resulting template state is carried over.
    ApplyTemplate(conf->templatePath(), restrictions, nullptr, {}, conf->programFolder(), QString());
    s.templateState() = restrictions.templateState();

    // Assignments take effect in the order given, so a later one meets the results of the earlier
    // ones. The first refusal ends the run before the output file is touched.
    for (const QString &assignment : args.positionals.mid(1)) {
        if (const QString error = assign(*conf, restrictions, assignment, io); !error.isEmpty())
            return usage(io, error);
    }
    if (Status st = WriteSettingsFile(s, args.value("output"), nullptr); !st)
        return usage(io, st.error());
    return Exit::kOk;
}

int runDiff(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 2)
        return usage(io, QStringLiteral("usage: vorixctl diff A.tvs B.tvs"));
    auto a = readRecords(args.positionals[0]);
    if (!a)
        return usage(io, a.error());
    auto b = readRecords(args.positionals[1]);
    if (!b)
        return usage(io, b.error());
    const SettingsSchema &schema = SettingsSchema::instance();
    const auto shown = [](const QList<FixedRecord> &records, int r) {
        return r < records.size() ? storedValue(records[r].value) : QStringLiteral("<absent>");
    };
    bool differ = false;
    // Runs to the end of the longer file. With 10 records against 12, the last two are printed
    // with <absent> on the shorter side and count as differences.
    for (int r = 0; r < qMax(a->size(), b->size()); ++r) {
        const QString va = shown(*a, r), vb = shown(*b, r);
        if (va == vb)
            continue;
        differ = true;
        io.out << schema.byRecord(r + 1).tag << '\t' << va << '\t' << vb << '\n';
    }
    io.out.flush();
    return differ ? Exit::kDiffer : Exit::kOk;
}
