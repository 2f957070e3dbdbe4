/*
 * Cuts every block of samples into steps of about a millisecond and keeps for each step its
 * loudest sample, its count of sign changes and its place in time; the samples themselves are not
 * stored. The queries work from these steps alone, so tones, pitch and silence are no finer than a
 * step. Steps are appended as blocks arrive and are not sorted, so blocks have to be added in
 * playing order. The mutex guards the list of steps between the thread that feeds it and those
 * that ask.
 */
#include "soundtimeline.h"

#include <algorithm>
#include <cmath>

namespace {

// Below about -40 dB of full scale counts as silence.
constexpr float kAudible = 0.01f;
// Pitch is judged over this many 1 ms steps.
constexpr int kPitchWindow = 20;
// tones() drops a tone shorter than this; one of exactly 20 ms stays.
constexpr std::chrono::milliseconds kShortest{20};
// How much sound a device holds ahead; half what a PulseAudio sink holds by default.
constexpr std::chrono::milliseconds kDeviceAhead{100};

} // namespace

void SoundTimeline::add(Clock::time_point playedAt, int rate, int channels,
                        std::span<const float> samples)
{
    // At 44100 Hz this gives 44 frames, a little under 1 ms. The lower bound of one frame keeps
    // the loop below moving when the rate is under 1000.
    const int framesPerStep = std::max(1, rate / 1000);
    const size_t frames = samples.size() / size_t(channels);
    std::vector<Step> steps;
    for (size_t first = 0; first < frames; first += size_t(framesPerStep)) {
        Step step;
        // Counted from the block's start rather than by adding up steps, so the short steps cause
        // no drift: frame 44100 at 44100 Hz lies exactly 1 s in.
        step.at = playedAt + std::chrono::nanoseconds(int64_t(first) * 1000000000 / rate);
        step.rate = rate;
        const size_t last = std::min(frames, first + size_t(framesPerStep));
        step.frames = int(last - first);
        for (size_t frame = first; frame < last; ++frame) {
            // Only the first channel of each frame is measured.
            const float value = samples[frame * size_t(channels)];
            step.peak = std::max(step.peak, std::fabs(value));
            // The last sample is kept from one block to the next, so a sign change right at the
            // seam between blocks counts too.
            if ((m_lastSample < 0) != (value < 0))
                ++step.crossings;
            m_lastSample = value;
        }
        steps.push_back(step);
    }
    // The steps are complete by now, so a reader waits only while they are appended.
    const std::lock_guard lock(m_mutex);
    m_steps.insert(m_steps.end(), steps.begin(), steps.end());
}

SoundTimeline::Clock::time_point SoundTimeline::heardAt(const GstMediaDevice::SinkBlock &block)
{
    // A block due at 1000 ms and handed over at 1060 ms is heard at 1000 ms; handed over at 1150
    // ms, it is heard at 1050 ms, which leaves a 50 ms gap.
    return std::max(block.dueAt, block.playedAt - kDeviceAhead);
}

void SoundTimeline::add(const GstMediaDevice::SinkBlock &block)
{
    add(heardAt(block), block.rate, block.channels, block.samples);
}

QList<SoundTimeline::Tone> SoundTimeline::tones() const
{
    std::vector<Step> steps;
    {
        // The lock is held just for the copy; the analysis then runs without holding up the
        // streaming thread.
        const std::lock_guard lock(m_mutex);
        steps = m_steps;
    }
    // The pitch around each audible step, from the zero crossings of its window.
    const auto pitchAt = [&](size_t index) {
        int crossings = 0;
        int frames = 0;
        const size_t end = std::min(steps.size(), index + kPitchWindow);
        // The window stops at the first silent step, so the silence after a tone does not lower
        // its pitch.
        for (size_t i = index; i < end && steps[i].peak >= kAudible; ++i) {
            crossings += steps[i].crossings;
            frames += steps[i].frames;
        }
        // A wave changes sign twice per period, hence the half. 18 crossings in 960 frames at
        // 48000 Hz make 450 Hz, and one crossing more or less shifts that by 25 Hz.
        return frames == 0 ? 0
                           : int(std::lround(double(crossings) * steps[index].rate / frames / 2));
    };
    QList<Tone> tones;
    bool inTone = false;
    size_t toneStart = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].peak < kAudible) {
            // One silent step is enough: the next audible step begins another tone, even at the
            // same pitch.
            inTone = false;
            continue;
        }
        // A window of another pitch (by more than a third) starts a new tone;
        // the windows just after that still straddle the change.
        const bool whole = i + kPitchWindow <= steps.size();
        const int hz = pitchAt(i);
        // After a tone of 440 Hz, a difference of 147 Hz starts a new one (441 > 440) and one of
        // 146 Hz does not (438). Windows cut short by the end of the list are not trusted to show
        // a change.
        const bool newPitch = inTone && whole && i >= toneStart + kPitchWindow && hz > 0 &&
                              std::abs(hz - tones.last().hz) * 3 > tones.last().hz;
        if (!inTone || newPitch) {
            Tone tone;
            // The window that reveals a change still holds some of the old pitch, so the new
            // tone's pitch is read one window later, or at the last step if the list ends there.
            tone.hz = newPitch ? pitchAt(std::min(steps.size() - 1, i + kPitchWindow)) : hz;
            tone.start = steps[i].at;
            tones.append(tone);
            inTone = true;
            toneStart = i;
        }
        Tone &tone = tones.last();
        tone.end = steps[i].at + std::chrono::milliseconds(1);
        if (steps[i].at - tone.start < std::chrono::milliseconds(100))
            tone.openingPeak = std::max(tone.openingPeak, steps[i].peak);
    }
    // Clicks and the odd millisecond of sound in a gap are not tones.
    tones.removeIf([](const Tone &tone) { return tone.end - tone.start < kShortest; });
    return tones;
}

float SoundTimeline::peakOfFirst(std::chrono::milliseconds span) const
{
    const std::lock_guard lock(m_mutex);
    float peak = 0;
    for (const Step &step : m_steps) {
        // Stopping here relies on the steps being in time order.
        if (step.at - m_steps.front().at >= span)
            break;
        peak = std::max(peak, step.peak);
    }
    return peak;
}

std::chrono::milliseconds SoundTimeline::playedFor() const
{
    const std::lock_guard lock(m_mutex);
    if (m_steps.empty())
        return {};
    // Measured between the starts of the first and last steps, so a single step gives zero.
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_steps.back().at -
                                                                 m_steps.front().at);
}

SoundTimeline::Clock::time_point SoundTimeline::lastSound() const
{
    const std::lock_guard lock(m_mutex);
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        if (it->peak >= kAudible)
            return it->at;
    }
    return {};
}

void SoundTimeline::clear()
{
    const std::lock_guard lock(m_mutex);
    m_steps.clear();
}
