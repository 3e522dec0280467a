#include "fuzz_promise.h"
#include "ini_file.h"
#include "model_template.h"

// The input is a model template (*.ini). Its `Enable` section is applied as VorixSet applies
// it when a model is chosen, its `Defaults` section as when the model's defaults are loaded;
// what the restrictions leave behind must agree with the values the file gives.

namespace {

constexpr int kButtonsPerPage = 10;
constexpr int kPages = 10;
constexpr int kMaxButtons = 99;

void checkRestrictions(const IniFile &ini, const IntercomSettings &settings)
{
    const TemplateState &t = settings.templateState();
    const int limit = ini.integer("Enable", "BasicNumber", 2);
    require(t.buttonsLimit == limit);
    require(t.buttons == ini.integer("Enable", "Buttons", kMaxButtons));
    require(t.labelCode == ini.text("Enable", "Labels", QStringLiteral("2")));
    require(t.chipSet == (ini.text("Enable", "ChipSet", QStringLiteral("0")) == QLatin1String("1")));

    // Edit91 ends within 1 and the limit, or at the limit.
    bool ok = false;
    const int mainButtons = settings.text(QStringLiteral("Edit91")).trimmed().toInt(&ok);
    require((ok && mainButtons >= 1 && mainButtons <= limit) || settings.text(QStringLiteral("Edit91")) == QString::number(limit));

    for (int b = 1; b <= kMaxButtons; ++b) {
        const bool shown = b <= t.buttons;
        const auto [day, night] = SettingsSchema::buttonNumbers(b);
        require(settings.stateOf(QStringLiteral("ButtonRow%1").arg(b)).visible == shown);
        require(settings.stateOf(day).visible == shown && settings.stateOf(night).visible == shown);
    }
    for (int p = 1; p <= kPages; ++p)
        require(settings.isNavBlank(NavNode::kFirstButtons + p - 1) == ((p - 1) * kButtonsPerPage + 1 > t.buttons));
}

// Every choice and list holds a member or item, or nothing for a list.
void checkValues(const IntercomSettings &settings)
{
    const QList<SettingDef> &defs = settings.schema().settings();
    for (int i = 0; i < defs.size(); ++i) {
        const int index = settings.indexAt(i);
        switch (defs[i].kind) {
        case SettingKind::Choice: require(index >= 0 && index < defs[i].members.size()); break;
        case SettingKind::List: require(index >= -1 && index < settings.itemCount(i)); break;
        case SettingKind::Flag: require(index == 0 || index == 1); break;
        case SettingKind::Text: break;
        }
    }
    // Relay 1 stays in mode 1 while relay 2 switches gradually.
    if (settings.index(QStringLiteral("Mor2")) == 4)
        require(settings.index(QStringLiteral("Mor1")) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromBytes(fuzzInput(data, size));

    static const IntercomSettings before = [] {
        IntercomSettings s;
        // The language gives the model list before any template applies.
        s.setModelNames({QStringLiteral("Tavik Ardo Door Phone"), QStringLiteral("Vorix 10"), QStringLiteral("Vorix 99")});
        return s;
    }();
    IntercomSettings settings = before;
    bool switchedTo = false;
    CableHooks hooks;
    hooks.presentCableKinds = [] { return QList<bool>{true, false}; };
    hooks.cableKindArdo = [] { return false; };
    hooks.switchCableKind = [&](bool ardo) { switchedTo = ardo; };
    const TemplateResult result = ApplyTemplate(ini, settings, nullptr, hooks, QStringLiteral("/nonexistent"), QString());
    require(result.templateFound && !result.message);
    require(switchedTo == settings.templateState().ardoCable);
    checkRestrictions(ini, settings);
    checkValues(settings);

    LoadModelDefaults(ini, settings);
    checkValues(settings);
    return 0;
}
