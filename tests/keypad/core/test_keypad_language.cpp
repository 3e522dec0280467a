/*
 * Checks how the keypad program gets its texts and its start settings. KeypadTexts starts from
 * built-in Czech texts and takes over what a language file holds; LoadKeypadLanguage picks that
 * file, or another when it is missing. ReadKeypadConfig and WriteKeypadConfig keep the chosen
 * language, colour and port in Tarnel.ini. StartKeypadFrame joins both steps, and CloseKeypadFrame
 * writes the result back for the next start. Config.ini belongs to VorixSet and may share the
 * folder, so several tests check that it is left untouched.
 */
#include "ini_file.h"
#include "keypad_config.h"
#include "keypad_frame.h"
#include "keypad_language.h"
#include "temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// A control name is looked up within a window; most tests ask for the main one.
QString controlText(const KeypadTexts &t, const char *control, const char *window = KeypadWindow::kMain)
{
    return t.controlText(QString::fromLatin1(window), QString::fromLatin1(control));
}

} // namespace

TEST(KeypadLanguage, BuiltInTextsAreTheCzechDefaults)
{
    const KeypadTexts t;
    EXPECT_EQ(t.text(KeypadText::kCommunicationError), "Chyba komunikace");
    EXPECT_EQ(t.text(KeypadText::kUsbNotRecognised), "USB nelse rozpoznat");
    EXPECT_EQ(t.text(KeypadText::kNotKeypad), "Není připojen ArdoKeyBoard");
    EXPECT_EQ(t.text(KeypadText::kFileLabel), "Soubor");
    EXPECT_EQ(t.text(KeypadText::kIntercomProgram), "TavikSet.exe");
    EXPECT_EQ(controlText(t, "Read1"), "Načíst");
    EXPECT_EQ(controlText(t, "TabSheet2"), "Hesla spínač");
    EXPECT_EQ(controlText(t, "Label1", KeypadWindow::kComm), "Probíhá komunikace");
    EXPECT_EQ(controlText(t, "Label5", KeypadWindow::kAbout), "Email: Email");
    EXPECT_EQ(controlText(t, "Label6", KeypadWindow::kAbout), "Web:  Internet adress");
    // The title takes the first two parts of the version number and drops the rest.
    EXPECT_EQ(t.title("0.01.00.00"), "Tarnel V0.01");
}

TEST(KeypadLanguage, LaterKeysOverwriteTheEarlierOnesOfAControl)
{
    // Several keys can feed one control, and the last in the control's own order wins. That order
    // is not by number: for Label28 key 1 comes after 214.
    IniFile file = IniFile::fromBytes("[TAB2]\r\n121=Mode early\r\n202=Mode\r\n17=Time early\r\n205=Time\r\n"
                                      "214=Presses early\r\n1=Presses\r\n2=Beep\r\n");
    const KeypadTexts t = KeypadTexts::fromFile(file);
    EXPECT_EQ(controlText(t, "Label24"), "Mode");
    EXPECT_EQ(controlText(t, "Label22"), "Time");
    // Key 201 is missing from the file: its default, not the earlier key 17, is shown.
    EXPECT_EQ(controlText(t, "Label21"), "Doba sepnutí:");
    EXPECT_EQ(controlText(t, "Label28"), "Presses");
    // The blanks around the text are added when it is shown; the file holds just "Beep".
    EXPECT_EQ(controlText(t, "CheckBox3"), " Beep ");
    const KeypadTexts builtIn;
    EXPECT_EQ(controlText(builtIn, "Label28"), "Čas mezi stisky tlačítek [sec] :");
    EXPECT_EQ(controlText(builtIn, "CheckBox3"), " Zvuková signalizace ");
}

TEST(KeypadLanguage, AKeyPresentButEmptyGivesAnEmptyText)
{
    // An empty value is a text of its own and replaces the default; a default is used only where
    // the key is missing. The section is written "[info]" here, and case makes no difference.
    const KeypadTexts t = KeypadTexts::fromFile(IniFile::fromBytes("[Message]\r\n135=\r\n[info]\r\n17=Keypad\r\n"));
    EXPECT_EQ(t.text(KeypadText::kCommunicationError), "");
    EXPECT_EQ(t.title("1.23.4.5"), "Keypad V1.23");
}

TEST(KeypadLanguage, ListsElevenFilesSortedByName)
{
    TempFolder dir;
    // Twelve language files and one other. The list stops at eleven, so "l", the last by name, is
    // dropped, while "A.LNG" is found in spite of its capitals.
    for (const char *name : {"b.lng", "A.LNG", "c.lng", "d.lng", "e.lng", "f.lng", "g.lng", "h.lng", "i.lng", "j.lng",
                             "k.lng", "l.lng", "notes.txt"})
        dir.write(QString::fromLatin1(name), "[Info]\r\n");
    const QList<KeypadLanguageEntry> entries = ListKeypadLanguages(dir.path());
    ASSERT_EQ(entries.size(), 11);
    EXPECT_EQ(entries.first().caption, "A");
    EXPECT_EQ(entries.first().path, dir.file("A.LNG"));
    EXPECT_EQ(entries.last().caption, "k");
}

TEST(KeypadLanguage, AMissingFileFallsBackToCeskyWhenAConfigurationWasThere)
{
    TempFolder dir;
    // Language files are in the Central European code page.
    dir.write("Cesky.lng", "[Message]\r\n135=Chyba spojen\xED\r\n");
    // The last argument says that a configuration was there before. The file it names is gone, so
    // Cesky.lng is used, and the result carries the path actually loaded.
    const KeypadLanguageLoad load = LoadKeypadLanguage(dir.file("Gone.lng"), dir.path(), true);
    EXPECT_FALSE(load.error);
    EXPECT_TRUE(load.fellBack);
    EXPECT_EQ(load.languagePath, dir.file("Cesky.lng"));
    EXPECT_EQ(load.texts.text(KeypadText::kCommunicationError), QString::fromUtf8("Chyba spojení"));

    QFile::remove(dir.file("Cesky.lng"));
    // With Cesky.lng gone too there is nothing left to fall back to, and only now is an error
    // reported.
    EXPECT_TRUE(LoadKeypadLanguage(dir.file("Gone.lng"), dir.path(), true).error);

    // A first start: the built-in texts, and no message.
    const KeypadLanguageLoad first = LoadKeypadLanguage(dir.file("English.lng"), dir.path(), false);
    // The same missing file is no error here, because the last argument is false: nobody had
    // chosen that language yet.
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.texts.text(KeypadText::kCommunicationError), "Chyba komunikace");
}

TEST(KeypadConfigFile, FirstStartWritesTarnelIniAndLeavesConfigIniAlone)
{
    TempFolder dir;
    // Its language differs from the default on purpose: if Config.ini were read, lang would come
    // out as "Deutsch.lng" below.
    const QByteArray vorixConfig = "[Setup]\r\nUSB=1\r\nCOM=0\r\nLang=Deutsch.lng\r\n";
    dir.write("Config.ini", vorixConfig);

    const auto first = ReadKeypadConfig(dir.path());
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->created);
    EXPECT_EQ(first->config.lang, "English.lng");
    EXPECT_EQ(first->config.color, "1");
    EXPECT_TRUE(first->config.usesUsb());
    // Only Lang is written on the first start. Colour "1" and the USB port are defaults that hold
    // without a line in the file.
    EXPECT_EQ(dir.read("Tarnel.ini"), "[Setup]\r\nLang=English.lng\r\n");

    KeypadConfig c;
    c.lang = "Cesky.lng";
    c.color = "7";
    c.port = "ttyUSB0";
    ASSERT_TRUE(WriteKeypadConfig(dir.path(), c).ok());
    EXPECT_EQ(dir.read("Config.ini"), vorixConfig) << "what VorixSet reads stays as it was";

    const auto again = ReadKeypadConfig(dir.path());
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->created);
    EXPECT_EQ(again->config.lang, "Cesky.lng");
    EXPECT_EQ(again->config.color, "7");
    EXPECT_EQ(again->config.port, "ttyUSB0");
    // Any port other than the USB setting counts as a serial one, even if its name contains "USB"
    // as "ttyUSB0" does.
    EXPECT_FALSE(again->config.usesUsb());
}

TEST(KeypadConfigFile, UpdatesItsKeysInPlace)
{
    TempFolder dir;
    // A comment, an unknown key and a second section are there to prove that writing changes
    // single lines and does not build the file anew.
    dir.write("Tarnel.ini", "; mine\r\n[Setup]\r\nK-Color=3\r\nOther=x\r\n[More]\r\nA=1\r\n");
    const auto read = ReadKeypadConfig(dir.path());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->config.lang, "") << "a missing Lang names no file";
    KeypadConfig c = read->config;
    c.lang = "English.lng";
    ASSERT_TRUE(WriteKeypadConfig(dir.path(), c).ok());
    // K-Color stays where it was. Lang and Port had no line yet, so they go to the end of [Setup],
    // before [More] begins.
    EXPECT_EQ(dir.read("Tarnel.ini"),
              "; mine\r\n[Setup]\r\nK-Color=3\r\nOther=x\r\nLang=English.lng\r\nPort=USB\r\n[More]\r\nA=1\r\n");
    // With false as second argument a missing file is not written. "created" is still true then:
    // it tells that there was no configuration, not that a file now exists.
    EXPECT_FALSE(ReadKeypadConfig(dir.path(), false)->created);
    TempFolder empty;
    EXPECT_TRUE(ReadKeypadConfig(empty.path(), false)->created);
    EXPECT_FALSE(QFile::exists(empty.file("Tarnel.ini")));
}

TEST(KeypadConfigFile, ColourNumbers)
{
    EXPECT_EQ(keypadColourIndex("1"), 1);
    EXPECT_EQ(keypadColourIndex("9"), 9);
    // 0 and text that is no number both fall back to colour 1.
    EXPECT_EQ(keypadColourIndex("0"), 1);
    EXPECT_EQ(keypadColourIndex("x"), 1);
    EXPECT_EQ(keypadColours()[1].green, 243);
    EXPECT_EQ(keypadColours()[8].blue, 117);
}

TEST(KeypadFrame, AFirstStartInAnEmptyFolderHasTheBuiltInTexts)
{
    TempFolder dir;
    const auto start = StartKeypadFrame(dir.path());
    ASSERT_TRUE(start.ok());
    // The configuration names English.lng, which this folder does not have. Since the
    // configuration was created just now, that is no error and the built-in texts stay.
    EXPECT_TRUE(start->configCreated);
    EXPECT_FALSE(start->language.error) << "no message on a first start";
    EXPECT_EQ(start->language.texts.text(KeypadText::kCommunicationError), "Chyba komunikace");
    EXPECT_EQ(dir.read("Tarnel.ini"), "[Setup]\r\nLang=English.lng\r\n");
}

TEST(KeypadFrame, AMissingLanguageFallsBackToCeskyAndDeletesNothing)
{
    TempFolder dir;
    dir.write("Config.ini", "[Setup]\r\nLang=English.lng\r\n");
    dir.write("Tarnel.ini", "[Setup]\r\nLang=Gone.lng\r\nK-Color=4\r\n");
    // The bytes E8 and ED are "č" and "í" in the code page of the language files.
    dir.write("Cesky.lng", "[Menu]\r\n9=Na\xE8\xEDst data\r\n");
    const auto start = StartKeypadFrame(dir.path());
    ASSERT_TRUE(start.ok());
    EXPECT_TRUE(start->language.fellBack);
    EXPECT_EQ(start->language.texts.controlText("Main", "Read1"), QString::fromUtf8("Načíst data"));
    EXPECT_EQ(start->config.color, "4");
    EXPECT_TRUE(QFile::exists(dir.file("Config.ini")));
    EXPECT_TRUE(QFile::exists(dir.file("Tarnel.ini")));

    // CloseKeypadFrame gets the path that was really loaded and stores its file name, so the next
    // start finds Cesky.lng directly and needs no fallback.
    ASSERT_TRUE(CloseKeypadFrame(dir.path(), start->config, start->language.languagePath).ok());
    EXPECT_EQ(dir.read("Tarnel.ini"), "[Setup]\r\nLang=Cesky.lng\r\nK-Color=4\r\nPort=USB\r\n");
    EXPECT_EQ(dir.read("Config.ini"), "[Setup]\r\nLang=English.lng\r\n");
}
