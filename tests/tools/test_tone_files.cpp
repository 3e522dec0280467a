/*
 * Checks the tone files in the program folder by reading their bytes directly, without an audio
 * library. One test walks the list, verifies the fixed 44-byte WAV header field by field, then
 * scans the samples for length, loudness and abrupt edges. The other measures the pitch of one
 * tone by counting sign changes.
 */
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char *const kToneFiles[] = {"Pickup1.WAV", "Pickup2.WAV",        "Hangup1.WAV", "Hangup2.WAV",    "Confirm.WAV",
                                  "Error.WAV",   "Tick.WAV",           "Entertoprogram.WAV", "Lock.WAV", "Programing.WAV",
                                  "Start.WAV",   "Emptymemory.WAV",    "Allert.WAV"};

constexpr int kHeaderSize = 44;
constexpr int kSampleRate = 8000;
constexpr int kLongestMs = 3000;
// A tone that stops or starts louder than this clicks.
constexpr int kQuietEdge = 64;

// These readers check no bounds, so a caller must have verified the size first. They decode
// little-endian whatever the host's byte order.
quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
qint16 sample(const QByteArray &b, int i) { return qFromLittleEndian<qint16>(b.constData() + kHeaderSize + 2 * i); }

QByteArray shipped(const char *name)
{
    QFile f(QDir(VORIX_PROGRAM_DIR).filePath(QString::fromLatin1(name)));
    // A file that cannot be opened gives an empty array, which the size assertion in each test
    // then catches.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ToneFiles, EveryToneIsShortMonoPcmWithoutClicks)
{
    for (const char *name : kToneFiles) {
        SCOPED_TRACE(name);
        const QByteArray b = shipped(name);
        ASSERT_GT(b.size(), kHeaderSize) << "missing from the program folder";
        EXPECT_EQ(b.left(4), "RIFF");
        // The RIFF length leaves out the tag and the length field themselves, hence 8 less than
        // the file size.
        EXPECT_EQ(u32(b, 4), quint32(b.size() - 8));
        EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(b, 16), 16u);
        EXPECT_EQ(u16(b, 20), 1) << "PCM";
        EXPECT_EQ(u16(b, 22), 1) << "mono";
        EXPECT_EQ(u32(b, 24), quint32(kSampleRate));
        EXPECT_EQ(u32(b, 28), quint32(kSampleRate * 2)) << "byte rate";
        EXPECT_EQ(u16(b, 32), 2) << "block align";
        EXPECT_EQ(u16(b, 34), 16) << "bits per sample";
        EXPECT_EQ(b.mid(36, 4), "data");
        const quint32 dataSize = u32(b, 40);
        // This must be an assertion that stops the test: the sample count below comes from this
        // field, and a larger one would read past the buffer.
        ASSERT_EQ(dataSize, quint32(b.size() - kHeaderSize));
        ASSERT_EQ(dataSize % 2, 0u);

        const int samples = int(dataSize / 2);
        // At 8000 samples a second this means more than 1600 samples, or 200 ms, and at most
        // 24000, or 3 seconds.
        EXPECT_GT(samples, kSampleRate / 5);
        EXPECT_LE(samples, kSampleRate * kLongestMs / 1000);
        int peak = 0;
        for (int i = 0; i < samples; ++i)
            peak = std::max(peak, std::abs(int(sample(b, i))));
        EXPECT_GT(peak, 8000) << "audible";
        EXPECT_LT(peak, 32767) << "not clipped";
        EXPECT_EQ(sample(b, 0), 0);
        EXPECT_EQ(sample(b, samples - 1), 0);
        // Where silence begins or ends, the tone beside it has faded out or is fading in.
        int loudEdges = 0;
        // Two zeros in a row count as silence, since a single zero may be an ordinary crossing.
        // The samples 500, 0, 0 count as one loud edge because 500 exceeds 64; 40, 0, 0 do not.
        for (int i = 1; i + 1 < samples; ++i) {
            if (sample(b, i) == 0 && sample(b, i + 1) == 0)
                loudEdges += std::abs(int(sample(b, i - 1))) > kQuietEdge;
            if (sample(b, i) == 0 && sample(b, i - 1) == 0)
                loudEdges += std::abs(int(sample(b, i + 1))) > kQuietEdge;
        }
        EXPECT_EQ(loudEdges, 0);
    }
}

TEST(ToneFiles, TheLineToneIsAt425Hz)
{
    // Counted over its steady middle: a wrong sample rate or phase step shows at once.
    const QByteArray b = shipped("Pickup2.WAV");
    ASSERT_GT(b.size(), kHeaderSize + 2 * kSampleRate);
    // Skips the first 100 ms, so a fade-in does not disturb the count.
    const int from = kSampleRate / 10;
    const int to = from + kSampleRate; // one second
    int crossings = 0;
    for (int i = from; i < to; ++i)
        crossings += (sample(b, i) < 0) != (sample(b, i + 1) < 0);
    // A sine changes sign twice a period, so 425 Hz gives 850 crossings in one second; the
    // tolerance of 4 allows about 2 Hz either way.
    EXPECT_NEAR(crossings, 2 * 425, 4);
}
