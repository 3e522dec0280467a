#pragma once

#include "app_config.h"
#include "comm_log.h"
#include "intercom_settings.h"
#include "language.h"
#include "model_template.h"
#include "result.h"

#include <functional>

// The window-free state and start-up of VorixSet: the program folder, Config.ini, the
// communication log, the language, the model list and templates, and the settings record.
// The main window and vorixctl both drive the program through it.
class Configurator {
public:
    using MessageSink = std::function<void(const QString &text, const QString &title, MessageIcon icon)>;

    explicit Configurator(const QString &programFolder);

    // Messages that a window shows as boxes and the command line prints.
    void setMessageSink(MessageSink sink) { m_sink = std::move(sink); }
    CableHooks &cableHooks() { return m_hooks; }

    // Reads Config.ini (creating it on first start when `createConfig`), starts the log when it
    // is on, loads the language, then the selected model's defaults and its template.
    Status startUp(bool createConfig = true);
    // The first step of start-up alone: Config.ini read, or created on first start.
    Status readConfig(bool createConfig = true);
    // Starts the log when Config.ini switched it on; the window then names it in its menu.
    Status startLogIfOn();
    // Writes Config.ini with the language, log switch and model in use (the link is recorded
    // by whoever holds it).
    Status writeConfig();
    // Reads Config.ini without creating it and loads the language and model list, applying the
    // template of the remembered model; no log, no defaults.
    Status open();

    // Loads a language file: texts, model list, remembered model selected, template applied.
    void loadLanguage(const QString &languagePath);
    // The user picks another model: logged, its picture shown, its template applied.
    void selectModel(int position);
    // "New": the selected model's defaults.
    void loadModelDefaults();
    TemplateResult applyTemplate();

    const QString &programFolder() const { return m_folder; }
    AppConfig &config() { return m_config; }
    CommLog &log() { return m_log; }
    IntercomSettings &settings() { return m_settings; }
    const LanguageTexts &texts() const { return m_texts; }
    const QList<ModelEntry> &models() const { return m_models; }
    int modelPosition() const { return m_settings.index(QStringLiteral("ComboBox16")); }
    QString templatePath() const;
    QString picturePath();
    QString languagePath() const { return m_languagePath; }
    // The locale the loaded language file names, "en" when it names none.
    const QString &languageLocale() const { return m_locale; }

    void show(const UserMessage &message);

private:
    void notify(const QString &text, const QString &title, MessageIcon icon);

    QString m_folder;
    AppConfig m_config;
    CommLog m_log;
    IntercomSettings m_settings;
    LanguageTexts m_texts;
    QList<ModelEntry> m_models;
    QString m_languagePath;
    QString m_locale = QString::fromLatin1(LanguageFiles::kDefaultLocale);
    CableHooks m_hooks;
    MessageSink m_sink;
};
