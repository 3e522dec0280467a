// Synthesises the intercom's signalling tones as WAV files (16-bit PCM, mono, 8 kHz) into the
// program folder, where the tone samples window plays them. Each tone is a list of steps: one or
// two sine frequencies for a number of milliseconds, or silence.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The intercom signals down a telephone line: telephone bandwidth is enough.
constexpr int kSampleRate = 8000;
// Sharp edges click; every tone rises and falls over this much.
constexpr double kFadeMs = 5.0;
// Head room below full scale, shared by the frequencies that sound together.
constexpr double kPeak = 0.5 * 32767.0;
// Silence after the last step, so that no player cuts the final fade.
constexpr int kTailMs = 20;

struct Step {
    double f1 = 0; // 0: silence
    double f2 = 0; // a second frequency sounding with the first, or 0
    int ms = 0;
};

struct Tone {
    const char *file;
    std::vector<Step> steps;
};

constexpr double kLine = 425.0; // European line tones

std::vector<Step> repeat(const std::vector<Step> &pattern, int times)
{
    std::vector<Step> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

std::vector<Step> then(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Tone> &tones()
{
    static const std::vector<Tone> table = {
        {"Pickup1.WAV", {{600, 0, 150}, {0, 0, 50}, {900, 0, 150}}},
        {"Pickup2.WAV", {{kLine, 0, 1500}}},
        {"Hangup1.WAV", {{900, 0, 150}, {0, 0, 50}, {600, 0, 150}}},
        {"Hangup2.WAV", repeat({{kLine, 0, 330}, {0, 0, 330}}, 4)},
        {"Confirm.WAV", {{1000, 0, 100}, {1500, 0, 200}}},
        {"Error.WAV", repeat({{400, 0, 150}, {0, 0, 100}}, 3)},
        {"Tick.WAV", repeat({{1000, 0, 30}, {0, 0, 470}}, 4)},
        {"Entertoprogram.WAV", {{523.25, 0, 100}, {659.25, 0, 100}, {783.99, 0, 100}, {1046.5, 0, 200}}},
        {"Lock.WAV", repeat({{800, 0, 100}, {0, 0, 100}}, 8)},
        {"Programing.WAV", repeat({{1400, 0, 150}, {950, 0, 150}}, 4)},
        {"Start.WAV", {{440, 0, 200}, {880, 0, 200}, {1760, 0, 300}}},
        {"Emptymemory.WAV", then(repeat({{1200, 0, 50}, {0, 0, 50}}, 6), {{600, 0, 400}})},
        {"Allert.WAV", repeat({{440, 480, 400}, {0, 0, 200}}, 3)},
    };
    return table;
}

std::vector<int16_t> synthesise(const std::vector<Step> &steps)
{
    std::vector<int16_t> out;
    const int fade = int(kFadeMs * kSampleRate / 1000);
    for (const Step &s : steps) {
        const int n = s.ms * kSampleRate / 1000;
        const double gain = s.f2 > 0 ? kPeak / 2 : kPeak;
        for (int i = 0; i < n; ++i) {
            if (s.f1 <= 0) {
                out.push_back(0);
                continue;
            }
            const double t = double(i) / kSampleRate;
            double v = std::sin(2 * std::numbers::pi * s.f1 * t);
            if (s.f2 > 0)
                v += std::sin(2 * std::numbers::pi * s.f2 * t);
            // Raised-cosine edges: both ends of every sounding step reach zero.
            const int edge = std::min(i, n - 1 - i);
            if (edge < fade)
                v *= 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
            out.push_back(int16_t(std::lround(v * gain)));
        }
    }
    out.insert(out.end(), size_t(kTailMs * kSampleRate / 1000), 0);
    return out;
}

void put16(std::string &b, uint16_t v)
{
    b += char(v & 0xFF);
    b += char(v >> 8);
}

void put32(std::string &b, uint32_t v)
{
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}

std::string wave(const std::vector<int16_t> &samples)
{
    constexpr uint16_t kChannels = 1;
    constexpr uint16_t kBits = 16;
    constexpr uint16_t kBlockAlign = kChannels * kBits / 8;
    const uint32_t dataSize = uint32_t(samples.size() * kBlockAlign);
    std::string b = "RIFF";
    put32(b, 36 + dataSize);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, kChannels);
    put32(b, kSampleRate);
    put32(b, kSampleRate * kBlockAlign);
    put16(b, kBlockAlign);
    put16(b, kBits);
    b += "data";
    put32(b, dataSize);
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    return b;
}

// Written beside the target and renamed, so a broken build never leaves half a file.
bool writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        if (!f.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorix-tone-generator OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const Tone &tone : tones()) {
        if (!writeFile(folder / tone.file, wave(synthesise(tone.steps)))) {
            std::fprintf(stderr, "vorix-tone-generator: cannot write %s\n", (folder / tone.file).c_str());
            return 1;
        }
    }
    return 0;
}
