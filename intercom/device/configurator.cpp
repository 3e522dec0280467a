/*
 * Fills the settings record from Config.ini, a language file and a model template. Loading a
 * language supplies the model list, and the model position held in the settings picks the entry
 * whose template and picture are used. The config must therefore be read before a language is
 * loaded, and a language before defaults or a template. Config and log failures come back as a
 * Status, while messages for the user go to the sink.
 */
#include "configurator.h"

#include "program_folder.h"

#include <QFileInfo>

namespace {
const QString kModelControl = QStringLiteral("ComboBox16");
const TextKey kKeypadProgram{"Menu", 47};
}

Configurator::Configurator(const QString &programFolder)
    : m_folder(programFolder), m_log(programFolder)
{
}

void Configurator::notify(const QString &text, const QString &title, MessageIcon icon)
{
    // Without a sink the message is dropped.
    if (m_sink)
        m_sink(text, title, icon);
}

void Configurator::show(const UserMessage &message)
{
    notify(m_texts.message(message), m_texts.title(message), message.icon);
}

Status Configurator::readConfig(bool createConfig)
{
    auto read = ReadAppConfig(m_folder, createConfig);
    if (!read)
        return Status::failure(read.error());
    m_config = read->config;
    return {};
}

Status Configurator::startLogIfOn()
{
    return m_config.logOn() ? m_log.StartLog() : Status();
}

Status Configurator::writeConfig()
{
    // Only the file name is kept, because startUp and open join it to the program folder again.
    m_config.lang = QFileInfo(m_languagePath).fileName();
    m_config.logFile = m_log.isOn() ? 1 : 0;
    m_config.intercom = modelPosition();
    return WriteAppConfig(m_folder, m_config);
}

Status Configurator::startUp(bool createConfig)
{
    if (Status s = readConfig(createConfig); !s)
        return s;
    if (Status s = startLogIfOn(); !s)
        return s;
    // The order matters: loadLanguage fills m_models, where templatePath finds the file for the
    // defaults; the template is then applied again, on top of those defaults.
    loadLanguage(inFolder(m_folder, m_config.lang));
    loadModelDefaults();
    applyTemplate();
    return {};
}

Status Configurator::open()
{
    auto read = ReadAppConfig(m_folder, false);
    if (!read)
        return Status::failure(read.error());
    m_config = read->config;
    loadLanguage(inFolder(m_folder, m_config.lang));
    return {};
}

void Configurator::loadLanguage(const QString &languagePath)
{
    LanguageLoad load = ApplyLanguage(languagePath, m_folder, &m_log);
    m_texts = load.texts;
    m_models = load.models;
    m_languagePath = load.languagePath;
    m_locale = load.locale;
    if (load.languageFileError)
        notify(QString::fromLatin1(LanguageFiles::kErrorText), QString(), MessageIcon::Error);

    QStringList names;
    for (const ModelEntry &m : m_models)
        names << m.name;
    m_settings.setModelNames(names);
    // The model list has just been replaced, so the choice is put back from m_config, which
    // selectModel keeps current.
    m_settings.setIndex(kModelControl, m_config.intercom);
    const int position = modelPosition();
    m_log.LogLine(QStringLiteral("Intercom model: ") + (position >= 0 ? names.at(position) : QString()));
    picturePath();
    applyTemplate();
}

void Configurator::selectModel(int position)
{
    m_settings.setIndex(kModelControl, position);
    // Read back from the settings, so that m_config records the position they actually hold.
    m_config.intercom = modelPosition();
    const int p = modelPosition();
    m_log.LogLine(QStringLiteral("Model of DoorPhone: ") + (p >= 0 ? m_models.at(p).name : QString()));
    picturePath();
    applyTemplate();
}

QString Configurator::templatePath() const
{
    const int p = modelPosition();
    return p >= 0 && p < m_models.size() ? m_models.at(p).templatePath : QString();
}

QString Configurator::picturePath()
{
    const int p = modelPosition();
    return ModelPicturePath(p >= 0 && p < m_models.size() ? m_models.at(p).picturePath : QString(), m_folder, &m_log);
}

void Configurator::loadModelDefaults()
{
    LoadModelDefaults(templatePath(), m_settings, &m_log);
}

TemplateResult Configurator::applyTemplate()
{
    // The keypad text is resolved on each call, so it follows the language loaded last.
    TemplateResult r = ApplyTemplate(templatePath(), m_settings, &m_log, m_hooks, m_folder, m_texts.resolve(kKeypadProgram));
    if (r.message)
        show(*r.message);
    return r;
}
