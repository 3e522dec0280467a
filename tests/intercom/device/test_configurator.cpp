/*
 * Checks how a Configurator starts from a program folder: with no Config.ini, with a chosen model,
 * with a language file that isn't there, and with an empty folder. The tests run in a temporary
 * folder, filled by seed() where program files are wanted, and make() builds the object with its
 * messages collected in a list. A test prepares the folder before startUp(), then looks at the
 * settings, the messages and the files left behind.
 */
#include "configurator.h"
#include "temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class ConfiguratorTest : public ::testing::Test {
protected:
    void seed() const
    {
        folder.seedProgramFolder();
    }
    QStringList logLines() const
    {
        return QString::fromLatin1(folder.read("LOG_comm_file.TXT")).split("\r\n", Qt::SkipEmptyParts);
    }
    // The sink is set before the caller runs startUp(), so messages raised during start-up are
    // caught too. It keeps the text and drops the other two arguments.
    std::unique_ptr<Configurator> make()
    {
        auto c = std::make_unique<Configurator>(folder.path());
        c->setMessageSink([this](const QString &text, const QString &, MessageIcon) { messages << text; });
        return c;
    }

    TempFolder folder;
    QStringList messages;
};

} // namespace

TEST_F(ConfiguratorTest, FirstStartCreatesConfigAndLoadsTheFirstModel)
{
    seed();
    auto c = make();
    ASSERT_TRUE(c->startUp().ok());
    EXPECT_TRUE(QFile::exists(folder.file("Config.ini")));
    EXPECT_EQ(c->modelPosition(), 0);
    EXPECT_GE(c->models().size(), 5);
    EXPECT_EQ(c->settings().text("Edit91"), QString::number(c->settings().templateState().buttonsLimit));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_FALSE(QFile::exists(folder.file("LOG_comm_file.TXT")));
}

TEST_F(ConfiguratorTest, StartUpLogsEachStepInOrder)
{
    seed();
    folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nLOGFILE=1\r\nIntercom=1\r\n");
    auto c = make();
    ASSERT_TRUE(c->startUp().ok());
    c->selectModel(2);
    // Ends the report before the file is read, as its closing line is the last one expected below.
    c->log().EndLog();

    const QStringList lines = logLines();
    const QString model1 = c->models().at(1).name;
    // Entries are matched as line beginnings, so "Picture file: " accepts whatever path follows.
    const QStringList expectedInOrder = {
        "Start", "Language file: " + folder.file("English.lng"), "Intercom model: " + model1,
        "Picture file: ", "Template file: ", "Defaults: ", "Template file: ",
        "Model of DoorPhone: " + c->models().at(2).name, "Template file: ", ">>> Report ended <<<",
    };
    int at = 0;
    for (const QString &expected : expectedInOrder) {
        while (at < lines.size() && !lines[at].startsWith(expected))
            ++at;
        ASSERT_LT(at, lines.size()) << "missing in order: " << expected.toStdString();
        // Steps past the matched line, so the three "Template file: " entries need three separate
        // log lines.
        ++at;
    }
}

TEST_F(ConfiguratorTest, MissingLanguageFileFallsBackToEnglishAndDropsTheConfiguration)
{
    seed();
    folder.write("Config.ini", "[Setup]\r\nLang=Klingon.lng\r\nIntercom=3\r\n");
    auto c = make();
    ASSERT_TRUE(c->startUp().ok());
    EXPECT_FALSE(QFile::exists(folder.file("Config.ini")));
    EXPECT_EQ(c->languagePath(), folder.file("English.lng"));
    EXPECT_TRUE(messages.isEmpty());

    // languagePath() is a full path, while Lang holds a bare file name.
    c->config().lang = QFileInfo(c->languagePath()).fileName();
    ASSERT_TRUE(WriteAppConfig(folder.path(), c->config()).ok());
    EXPECT_FALSE(folder.read("Config.ini").contains("[PATH]"));
    EXPECT_TRUE(folder.read("Config.ini").contains("Lang=English.lng"));
}

TEST_F(ConfiguratorTest, NoLanguageFileAtAllRunsOnBuiltInTexts)
{
    // Without seed() the folder has neither language files nor templates.
    auto c = make();
    ASSERT_TRUE(c->startUp().ok());
    EXPECT_TRUE(messages.contains("Language file error")) << messages.join('|').toStdString();
    ASSERT_EQ(c->models().size(), 1);
    EXPECT_EQ(c->models().first().name, "Tavik Ardo Door Phone");
    EXPECT_TRUE(messages.contains("No template file found"));
    EXPECT_EQ(c->settings().text("Edit59"), "100") << "built-in defaults without a template";
}
