/*
 * Checks that Tarnel and VorixSet can use the same language files. Each program has a catalogue of
 * the section and key pairs it reads; the tests turn both into sets, compare what they have in
 * common with a fixed list, and look for every pair in each shipped file. The last test reads the
 * English file as Tarnel does and checks texts on the keys where the two programs meet.
 */
#include "ini_file.h"
#include "keypad_language.h"
#include "language_catalogue.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using Key = QPair<QByteArray, int>;

QSet<Key> tarnelKeys()
{
    // A key that feeds several controls is counted once in a set. Section names go to lower case,
    // since otherwise "Info" and "info" would count as different and a shared key could go
    // unnoticed.
    QSet<Key> keys;
    for (const KeypadCatalogueRow &row : KeypadCatalogue())
        keys.insert({row.section.toLower(), row.key});
    return keys;
}

QSet<Key> vorixSetKeys()
{
    QSet<Key> keys;
    for (const CatalogueRow &row : LanguageCatalogue())
        keys.insert({row.section.toLower(), row.key});
    return keys;
}

QStringList shippedLanguageFiles()
{
    return QDir(VORIX_PROGRAM_DIR).entryList({"*.lng"}, QDir::Files, QDir::Name);
}

} // namespace

// Both programs read their texts from the same files when they share a folder. The keys both
// read must mean the same to both; everything else of Tarnel's lies where VorixSet never reads.
TEST(SharedLanguageFiles, TheKeysBothProgramsReadAreTheAgreedOnes)
{
    // The intersection must match exactly. A new key that happens to be in both catalogues fails
    // the test just as a lost one does, so the list below changes only when its meaning has been
    // settled for both programs.
    QSet<Key> shared = tarnelKeys() & vorixSetKeys();
    QSet<Key> agreed;
    for (int key : {1, 4, 5, 6, 7, 8, 10, 12, 13, 14, 16, 17})
        agreed.insert({"info", key});
    for (int key : {1, 2, 3, 4, 5, 6, 7, 9, 12, 15, 20, 22, 23, 28})
        agreed.insert({"menu", key});
    EXPECT_EQ(shared, agreed);
}

TEST(SharedLanguageFiles, EveryShippedFileServesBothPrograms)
{
    const QStringList files = shippedLanguageFiles();
    // These two checks also catch a wrong folder: with no files found, the loop below would pass
    // without testing anything.
    ASSERT_TRUE(files.contains("English.lng"));
    ASSERT_TRUE(files.contains("Cesky.lng"));
    const QSet<Key> needed = tarnelKeys() | vorixSetKeys();
    for (const QString &name : files) {
        const auto file = IniFile::load(QDir(VORIX_PROGRAM_DIR).filePath(name));
        ASSERT_TRUE(file.ok()) << name.toStdString();
        QStringList missing;
        for (const Key &k : needed) {
            if (!file->contains(k.first, QByteArray::number(k.second)))
                missing << QStringLiteral("[%1] %2").arg(QString::fromLatin1(k.first)).arg(k.second);
        }
        // A QSet has no fixed order; sorting keeps the message the same from run to run.
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << name.toStdString() << " lacks " << missing.join(", ").toStdString();
        EXPECT_TRUE(file->contains("Info", "Locale")) << name.toStdString();
    }
}

TEST(SharedLanguageFiles, TheSharedKeysReadWellInTarnel)
{
    const auto english = IniFile::load(QDir(VORIX_PROGRAM_DIR).filePath("English.lng"));
    ASSERT_TRUE(english.ok());
    const KeypadTexts t = KeypadTexts::fromFile(*english);
    // The menu item that starts the intercom configurator names it.
    EXPECT_EQ(t.controlText("Main", "Ardo1"), "VorixSet");
    EXPECT_EQ(t.text(KeypadText::kProgramName), "Tarnel");
    EXPECT_EQ(t.controlText("Main", "Read1"), "Read parameters");
    EXPECT_EQ(t.text(KeypadText::kCommunicationError), "Communication error");
}
