/*
 * Runs the vorixctl program as a separate process against a temporary program folder and checks
 * the PDF files its print command leaves there. The fixture seeds the folder, builds settings
 * files with the tool's own new and set commands, and offers two helpers that look for page
 * objects and the title directly in the PDF's bytes. The tests cover a successful print, the
 * position of options and choice of language, and input that has to be refused. Refusals are
 * judged by exit status, a single line on stderr, and the state of the output file afterwards.
 */
#include "record_file.h"
#include "temp_folder.h"
#include "vorixctl_process.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class VorixctlPrint : public ::testing::Test {
protected:
    void SetUp() override { folder.seedProgramFolder(); }

    // Each run gets the test's own folder, so the settings and language files it finds are the
    // seeded ones. Tests that place --folder themselves call runVorixctl directly instead.
    ToolOutcome ctl(const QStringList &args) const { return runVorixctl(folder.path(), args); }

    // Model 1's defaults, then every telephone number filled and a few settings changed.
    QString fullFile() const
    {
        // base.tvs stays in the folder on purpose: the first test prints it later as the file
        // without numbers.
        const QString base = folder.file("base.tvs");
        EXPECT_EQ(ctl({"--model", "1", "new", "-o", base}).exitCode, 0);
        QStringList set = {"set", base, "Mode=0", "Edit59=120", "CheckBox3=0", "ComboBox14=2"};
        // The index is padded to three digits and the number varies with it: k = 1 gives
        // M001=00420601000937 and k = 198 gives M198=00420601185526. The last part stays at seven
        // digits throughout, so all numbers differ but have equal length.
        for (int k = 1; k <= 198; ++k)
            set << QStringLiteral("M%1=0042060%2").arg(k, 3, 10, QLatin1Char('0')).arg(1000000 + k * 937);
        const QString full = folder.file("full.tvs");
        set << "-o" << full;
        const ToolOutcome r = ctl(set);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return full;
    }

    static int pageCount(const QByteArray &pdf)
    {
        // The class [^s] keeps the page tree node, /Type /Pages, out of the count. Latin-1 turns
        // each byte into one character, so binary streams in the file cannot upset the search.
        return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
    }
    // The document title as the PDF writer stores it: UTF-16 with its byte-order mark.
    static QByteArray pdfTitle(const QString &title)
    {
        // The length is given explicitly, and the code units follow high byte first: "V" becomes
        // 00 56. Titles must not contain characters a PDF string escapes, such as parentheses or a
        // backslash, as nothing is escaped here.
        QByteArray utf16("\xFE\xFF", 2);
        for (QChar c : title) {
            utf16 += char(c.unicode() >> 8);
            utf16 += char(c.unicode() & 0xFF);
        }
        return "/Title (" + utf16 + ")";
    }

    TempFolder folder;
};

} // namespace

TEST_F(VorixctlPrint, AFullSettingsFilePrintsIntoAPdfOfSeveralPages)
{
    const QString full = fullFile();
    const ToolOutcome r = ctl({"print", full, "-o", folder.file("full.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    const QByteArray pdf = folder.read("full.pdf");
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains(pdfTitle("VorixSet print"))) << "the print job's title";

    // Page counts are compared with each other rather than with fixed figures, so fonts and page
    // layout may change without breaking the test.
    ASSERT_EQ(ctl({"print", folder.file("base.tvs"), "-o", folder.file("base.pdf")}).exitCode, 0);
    const int withNumbers = pageCount(pdf);
    const int without = pageCount(folder.read("base.pdf"));
    EXPECT_GT(without, 1);
    EXPECT_GT(withNumbers, without) << "198 numbers take pages of their own";
    EXPECT_FALSE(QFile::exists(folder.file("Config.ini"))) << "the command line does not create Config.ini";
}

TEST_F(VorixctlPrint, OptionsStandBeforeOrAfterTheCommandAndLangChoosesTheLanguage)
{
    const QString full = fullFile();
    const QString before = folder.file("before.pdf");
    const QString after = folder.file("after.pdf");
    const QString path = folder.file("path.pdf");
    ASSERT_EQ(runVorixctl({"--folder", folder.path(), "--model", "1", "--lang", "Deutsch.lng", "print", full, "-o", before})
                  .exitCode,
              0);
    ASSERT_EQ(runVorixctl({"print", full, "-o", after, "--lang", "Deutsch.lng", "--model", "1", "--folder", folder.path()})
                  .exitCode,
              0);
    // Here the language is given as a full path, while the two runs above give a bare file name.
    ASSERT_EQ(ctl({"print", full, "--lang", folder.file("Deutsch.lng"), "-o", path}).exitCode, 0);

    // Message key 23 of Deutsch.lng titles the job.
    for (const char *name : {"before.pdf", "after.pdf", "path.pdf"}) {
        const QByteArray pdf = folder.read(name);
        EXPECT_TRUE(pdf.contains(pdfTitle("VorixSet-Ausdruck"))) << name;
        EXPECT_EQ(pageCount(pdf), pageCount(folder.read("before.pdf"))) << name;
    }
    // Config.ini's language is the default.
    folder.write("Config.ini", "[Setup]\r\nLang=Deutsch.lng\r\nIntercom=1\r\n");
    // No --lang this time, so the German title can only come from the Config.ini just written. It
    // is written after the other three prints so that it cannot have helped them.
    ASSERT_EQ(ctl({"print", full, "-o", folder.file("config.pdf")}).exitCode, 0);
    EXPECT_TRUE(folder.read("config.pdf").contains(pdfTitle("VorixSet-Ausdruck")));
}

TEST_F(VorixctlPrint, AnUnreadableOrDamagedInputWritesNothing)
{
    const QString good = folder.file("good.tvs");
    ASSERT_EQ(ctl({"new", "-o", good}).exitCode, 0);
    const QByteArray bytes = folder.read("good.tvs");
    QByteArray badList = bytes;
    // Overwrites the 50 bytes from offset 3550, which is record 71 counted from 0, with a record
    // whose second field is a word where a number is expected.
    badList.replace(71 * 50, 50, encodeFixedRecord({"Foft", "two"}));
    folder.write("badlist.tvs", badList);
    // With records of 50 bytes, 16399 is 327 whole records and 49 bytes, so the file stops one
    // byte short of a record boundary.
    folder.write("short.tvs", bytes.left(16399));
    folder.write("empty.tvs", "");
    folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n");
    folder.write("kept.pdf", "previous");

    struct Case {
        QStringList args;
        const char *message;
    };
    const Case cases[] = {
        {{"print", folder.file("badlist.tvs")}, "not a number"},
        {{"print", folder.file("short.tvs")}, "ends inside record"},
        {{"print", folder.file("empty.tvs")}, "empty.tvs"},
        {{"print", folder.file("missing.tvs")}, "missing.tvs"},
        {{"print", good, "--lang", "Klingonisch.lng"}, "Klingonisch.lng"},
        {{"print", good, "--model", "31"}, "--model"},
    };
    for (const Case &c : cases) {
        // Every case runs against an output that does not exist and one that does, to show that a
        // refused print neither creates a file nor touches an old one.
        for (const char *out : {"new.pdf", "kept.pdf"}) {
            const ToolOutcome r = ctl(c.args + QStringList{"-o", folder.file(out)});
            EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
    EXPECT_FALSE(QFile::exists(folder.file("new.pdf")));
    EXPECT_EQ(folder.read("kept.pdf"), "previous");
    EXPECT_TRUE(QFile::exists(folder.file("Config.ini"))) << "a missing language file costs no configuration";

    // The three misuses are a missing output, a missing input and two inputs.
    for (const QStringList &usage : {QStringList{"print", good}, QStringList{"print", "-o", folder.file("new.pdf")},
                                     QStringList{"print", good, good, "-o", folder.file("new.pdf")}})
        EXPECT_EQ(ctl(usage).exitCode, 2) << usage.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(folder.file("new.pdf")));
    EXPECT_TRUE(runVorixctl({"print", "--help"}).out.startsWith("Usage: vorixctl"));
}
