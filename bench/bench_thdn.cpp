// The fidelity of a recorded tone, from a raw recording of 32-bit float
// samples (a sink's monitor, as parec --format=float32le writes it):
//   bench_thdn thdn <file> <rate> <channels> <channel> <hz>
//       THD+N of the channel: everything but the tone up to 20 kHz, relative
//       to the tone, in dB
//   bench_thdn tones <file> <rate> <channels> <hz,hz,...>
//       the level of each tone in each channel, in dBFS ("-" below -60: what
//       the fit of one tone picks up of the others lies below that)
// The tone is fitted by least squares (its amplitude, phase and any DC) over
// 2^16 frames taken 0.25 s after the sound begins, and the rest is measured
// through a Hann-windowed FFT, so that only what lies below 20 kHz counts.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrames = 1 << 16;
constexpr double kBandTop = 20000.0;
const double kPi = std::acos(-1.0);

std::vector<float> readSamples(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// One channel's frames from 0.25 s after the first sound, or empty when the
// recording is too short.
std::vector<double> segment(const std::vector<float> &samples, int rate, int channels, int channel)
{
    const size_t frames = samples.size() / size_t(channels);
    size_t first = 0;
    while (first < frames) {
        bool sound = false;
        for (int c = 0; c < channels; ++c)
            sound = sound || std::fabs(samples[first * size_t(channels) + size_t(c)]) > 1e-4f;
        if (sound)
            break;
        ++first;
    }
    first += size_t(rate) / 4;
    if (first + kFrames > frames)
        return {};
    std::vector<double> out(kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        out[i] = samples[(first + i) * size_t(channels) + size_t(channel)];
    return out;
}

struct Fit {
    double sine = 0, cosine = 0, dc = 0;
    double amplitude() const { return std::hypot(sine, cosine); }
};

// Least squares over sin, cos and 1 (normal equations, 3 x 3).
Fit fitTone(const std::vector<double> &x, int rate, double hz)
{
    double m[3][4] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        const double phase = 2 * kPi * hz * double(i) / rate;
        const double b[3] = {std::sin(phase), std::cos(phase), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += b[r] * b[c];
            m[r][3] += b[r] * x[i];
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 3; ++r) {
            if (r == p)
                continue;
            const double f = m[r][p] / m[p][p];
            for (int c = 0; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    return {m[0][3] / m[0][0], m[1][3] / m[1][1], m[2][3] / m[2][2]};
}

void fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wn(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

double thdn(const std::vector<double> &x, int rate, double hz)
{
    const Fit fit = fitTone(x, rate, hz);
    std::vector<std::complex<double>> residual(x.size());
    double windowPower = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double phase = 2 * kPi * hz * double(i) / rate;
        const double r = x[i] - fit.sine * std::sin(phase) - fit.cosine * std::cos(phase) - fit.dc;
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(x.size()));
        residual[i] = r * w;
        windowPower += w * w;
    }
    fft(residual);
    const size_t top = std::min(x.size() / 2, size_t(kBandTop * double(x.size()) / rate));
    double power = 0;
    for (size_t k = 1; k <= top; ++k)
        power += 2 * std::norm(residual[k]);
    power /= double(x.size()) * windowPower;
    const double tonePower = fit.amplitude() * fit.amplitude() / 2;
    return 10 * std::log10(power / tonePower);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 7 && std::strcmp(argv[1], "thdn") == 0) {
        const int rate = std::atoi(argv[3]), channels = std::atoi(argv[4]);
        const std::vector<double> x =
            segment(readSamples(argv[2]), rate, channels, std::atoi(argv[5]));
        if (x.empty()) {
            std::fprintf(stderr, "the recording is too short\n");
            return 1;
        }
        std::printf("%.1f\n", thdn(x, rate, std::atof(argv[6])));
        return 0;
    }
    if (argc >= 6 && std::strcmp(argv[1], "tones") == 0) {
        const int rate = std::atoi(argv[3]), channels = std::atoi(argv[4]);
        const std::vector<float> samples = readSamples(argv[2]);
        std::vector<double> tones;
        std::stringstream list(argv[5]);
        for (std::string hz; std::getline(list, hz, ',');)
            tones.push_back(std::atof(hz.c_str()));
        for (int c = 0; c < channels; ++c) {
            const std::vector<double> x = segment(samples, rate, channels, c);
            if (x.empty()) {
                std::fprintf(stderr, "the recording is too short\n");
                return 1;
            }
            std::printf("channel %d:", c);
            for (double hz : tones) {
                const double level = 20 * std::log10(fitTone(x, rate, hz).amplitude() + 1e-12);
                std::printf(" %g Hz %s", hz,
                            level < -60 ? "-" : (std::to_string(int(std::lround(level)))).c_str());
            }
            std::printf("\n");
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: %s thdn <file> <rate> <channels> <channel> <hz>\n"
                 "       %s tones <file> <rate> <channels> <hz,hz,...>\n",
                 argv[0], argv[0]);
    return 2;
}
