/*
 * Builds sound clips as sample arrays computed from oscillators, filtered noise and envelopes.
 * Tone and Sweep share Glide, which shapes one oscillator; Noise filters a seeded random sequence
 * and scales it to the wanted peak; Mix resamples and sums existing clips. Each of them ends in
 * Finish, which limits the peak and wraps the samples in a shared clip. No state outlives a call,
 * so equal arguments repeat the same computation.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/Audio.hpp"

namespace skewer::Synth {
namespace {

constexpr double SR = SAMPLE_RATE;
// Longer sounds are no effect; a mistyped length must not allocate without bound.
constexpr float MAX_SECONDS = 30;

std::size_t SampleCount(float seconds) {
    // Written as a negation so that NaN gives no samples too, like zero and negative lengths. Half
    // a second gives 22050.
    if (!(seconds > 0)) return 0;
    return static_cast<std::size_t>(std::lround(std::min(seconds, MAX_SECONDS) * SR));
}

float Amplitude(float a) { return std::isfinite(a) ? std::clamp(a, 0.0f, PEAK) : 0.0f; }

// Amplitude at sample i of n. Attack and release share the sound's length when they do not fit.
class Shape {
public:
    Shape(const Envelope& e, std::size_t n) : n_(n) {
        const double length = static_cast<double>(n) / SR;
        attack_ = std::max(0.0, static_cast<double>(e.attack));
        release_ = std::max(0.0, static_cast<double>(e.release));
        // Both are shrunk by one factor: attack 0.15 and release 0.05 in a 0.1 s sound get k = 0.5
        // and become 0.075 and 0.025.
        if (attack_ + release_ > length && attack_ + release_ > 0) {
            const double k = length / (attack_ + release_);
            attack_ *= k;
            release_ *= k;
        }
        decay_ = std::max(0.0, static_cast<double>(e.decay));
        sustain_ = std::clamp(static_cast<double>(e.sustain), 0.0, 1.0);
    }
    // Needs i < n, because the count of samples left is unsigned and would wrap.
    double At(std::size_t i) const {
        const double t = static_cast<double>(i) / SR;
        // The decay covers all but exp(-5), about 0.7%, of the way to `sustain` in `decay`
        // seconds. Without a decay the level holds at 1 and `sustain` has no effect.
        double level;
        if (t < attack_)
            level = t / attack_;
        else if (decay_ > 0)
            level = sustain_ + (1 - sustain_) * std::exp(-5.0 * (t - attack_) / decay_);
        else
            level = 1;
        // Samples left after this one, so that the last sample is exactly silent.
        const double left = static_cast<double>(n_ - 1 - i) / SR;
        if (left < release_) level *= left / release_;
        return level;
    }

private:
    std::size_t n_;
    double attack_, decay_, sustain_, release_;
};

// The band-limiting step correction for hard edges (saw and square), so high notes do not alias.
double PolyBlep(double phase, double dt) {
    // `dt` is the phase covered by one sample, so only samples within one step of the wrap are
    // corrected. At phase 0 this returns -1, which moves the saw from -1 to 0, the middle of its
    // jump.
    if (phase < dt) {
        const double x = phase / dt;
        return x + x - x * x - 1;
    }
    if (phase > 1 - dt) {
        const double x = (phase - 1) / dt;
        return x * x + x + x + 1;
    }
    return 0;
}

double Oscillator(Waveform w, double phase, double dt) {
    switch (w) {
        case Waveform::Sine: return std::sin(2 * std::numbers::pi * phase);
        case Waveform::Saw: return 2 * phase - 1 - PolyBlep(phase, dt);
        case Waveform::Square: {
            double v = phase < 0.5 ? 1 : -1;
            v += PolyBlep(phase, dt);
            // The falling edge lies at phase 0.5; shifting by half a period brings it to the wrap
            // that PolyBlep handles.
            v -= PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
            return v;
        }
        case Waveform::Triangle: {
            // Starts at zero, like the sine.
            const double p = std::fmod(phase + 0.25, 1.0);
            // Phase 0 gives p = 0.25 and the value 0; phase 0.25 gives the top, 1, and phase 0.75
            // the bottom, -1.
            return 1 - 4 * std::abs(p - 0.5);
        }
    }
    return 0;
}

// Non-finite samples become silence; a clip louder than PEAK is scaled down to it.
ClipRef Finish(std::string name, std::vector<float> samples) {
    float peak = 0;
    for (float& s : samples) {
        if (!std::isfinite(s)) s = 0;
        peak = std::max(peak, std::abs(s));
    }
    // Quieter clips are not raised. A peak of 1.8 gives k = 0.5, and the clamp catches rounding
    // just past PEAK.
    if (peak > PEAK) {
        const float k = PEAK / peak;
        for (float& s : samples) s = std::clamp(s * k, -PEAK, PEAK);
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = SAMPLE_RATE;
    clip->samples = std::move(samples);
    return clip;
}

ClipRef Glide(std::string name, float fromHz, float toHz, float seconds, Waveform waveform, const Envelope& envelope,
              float amplitude) {
    const std::size_t n = SampleCount(seconds);
    std::vector<float> out(n);
    const Shape shape(envelope, n);
    const double nyquist = SR / 2;
    // The lower bound of 1 Hz keeps the ratio below finite and positive; a non-finite pitch ends
    // up there as well.
    const double f0 = std::clamp(static_cast<double>(std::isfinite(fromHz) ? fromHz : 0.0f), 1.0, nyquist);
    const double f1 = std::clamp(static_cast<double>(std::isfinite(toHz) ? toHz : 0.0f), 1.0, nyquist);
    const double ratio = f1 / f0;
    const double a = Amplitude(amplitude);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Equal times give equal pitch ratios: 200 to 800 Hz passes 400 halfway. A single sample
        // has no span to divide by.
        const double f = n > 1 ? f0 * std::pow(ratio, static_cast<double>(i) / static_cast<double>(n - 1)) : f0;
        const double dt = f / SR;
        out[i] = static_cast<float>(a * shape.At(i) * Oscillator(waveform, phase, dt));
        // The phase is accumulated, not computed from time, so a changing pitch bends the wave
        // without jumps. Dropping whole turns keeps it in [0, 1), the range Oscillator works on.
        phase += dt;
        phase -= std::floor(phase);
    }
    return Finish(std::move(name), std::move(out));
}

// Zero-delay-feedback state-variable filter (trapezoidal integration): stable at every cutoff
// below the Nyquist frequency, also while the cutoff moves.
class Svf {
public:
    // The damping is the inverse of Q; the floor on `q` avoids a division by zero and limits it to
    // 20.
    Svf(Filter::Kind kind, double q) : kind_(kind), k_(1 / std::max(q, 0.05)) {}
    void SetCutoff(double hz) {
        // The tangent grows without bound towards half the sample rate, so the cutoff stops at
        // 0.45 of the rate, 19845 Hz. Call this before Process, whose coefficients start at zero.
        const double g = std::tan(std::numbers::pi * std::clamp(hz, 10.0, 0.45 * SR) / SR);
        a1_ = 1 / (1 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    double Process(double v0) {
        const double v3 = v0 - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        // The state is updated only after both outputs are computed from the old one. It carries
        // over between samples, so they must be fed in order, once each.
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        switch (kind_) {
            case Filter::Kind::LowPass: return v2;
            case Filter::Kind::HighPass: return v0 - k_ * v1 - v2;
            case Filter::Kind::BandPass: return k_ * v1;
            case Filter::Kind::None: break;
        }
        return v0;
    }

private:
    Filter::Kind kind_;
    double k_;
    double a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

} // namespace

ClipRef Tone(std::string name, float frequency, float seconds, Waveform waveform, Envelope envelope, float amplitude) {
    return Glide(std::move(name), frequency, frequency, seconds, waveform, envelope, amplitude);
}

ClipRef Sweep(std::string name, float fromHz, float toHz, float seconds, Waveform waveform, Envelope envelope,
              float amplitude) {
    return Glide(std::move(name), fromHz, toHz, seconds, waveform, envelope, amplitude);
}

ClipRef Noise(std::string name, float seconds, Filter filter, Envelope envelope, float amplitude, std::uint32_t seed) {
    const std::size_t n = SampleCount(seconds);
    std::vector<float> out(n);
    const Shape shape(envelope, n);
    std::uint32_t x = seed ? seed : 0x9e3779b9u;  // xorshift never leaves zero
    Svf svf(filter.kind, filter.resonance);
    const double c0 = std::isfinite(filter.cutoff) ? std::max(10.0f, filter.cutoff) : 1000.0;
    // An end cutoff of zero, below zero or NaN keeps the start cutoff.
    const double c1 = filter.cutoffEnd > 0 && std::isfinite(filter.cutoffEnd) ? filter.cutoffEnd : c0;
    const bool gliding = c1 != c0;
    svf.SetCutoff(c0);
    double peak = 0;
    std::vector<double> raw(n);
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The top 24 bits map evenly onto -1 up to just under 1.
        const double white = static_cast<double>(x >> 8) * (2.0 / 16777216.0) - 1.0;
        if (gliding && n > 1) svf.SetCutoff(c0 * std::pow(c1 / c0, static_cast<double>(i) / static_cast<double>(n - 1)));
        raw[i] = svf.Process(white) * shape.At(i);
        peak = std::max(peak, std::abs(raw[i]));
    }
    // Filter and envelope change the level unpredictably, so the gain comes from the measured
    // peak: 0.4 with amplitude 0.8 is doubled. Pure silence gets gain 0 instead of a division by
    // zero.
    const double k = peak > 0 ? Amplitude(amplitude) / peak : 0;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(raw[i] * k);
    return Finish(std::move(name), std::move(out));
}

ClipRef Mix(std::string name, const std::vector<Part>& parts, float seconds) {
    // Where each part lands, and how many of the mix's samples it covers.
    struct Placed {
        // A borrowed pointer: `parts` keeps the clips alive for the whole call.
        const AudioClip* clip;
        std::size_t start;
        std::size_t count;
        double step;  // source samples per mix sample
        float gain;
    };
    std::vector<Placed> placed;
    std::size_t end = 0;
    for (const Part& p : parts) {
        if (!p.clip || p.clip->samples.empty() || p.clip->sampleRate <= 0) continue;
        // A negative offset lands at the start, and an offset is capped at MAX_SECONDS like any
        // length.
        const std::size_t start = SampleCount(p.offset);
        const double step = static_cast<double>(p.clip->sampleRate) / SR;
        // 100 samples at 22050 Hz have step 0.5 and cover 200 samples of the mix; sample 1 then
        // reads halfway between source samples 0 and 1.
        const auto count = static_cast<std::size_t>(std::ceil(static_cast<double>(p.clip->samples.size()) / step));
        placed.push_back({p.clip.get(), start, count, step, std::isfinite(p.gain) ? p.gain : 0.0f});
        end = std::max(end, start + count);
    }
    const std::size_t n = seconds > 0 ? SampleCount(seconds) : end;
    std::vector<double> sum(n, 0.0);
    for (const Placed& p : placed) {
        const std::vector<float>& src = p.clip->samples;
        for (std::size_t j = 0; j < p.count && p.start + j < n; ++j) {
            // Linear interpolation; exact reads when the rates agree.
            const double at = static_cast<double>(j) * p.step;
            const auto i0 = static_cast<std::size_t>(at);
            const double frac = at - static_cast<double>(i0);
            const double s0 = src[std::min(i0, src.size() - 1)];
            // Past the last source sample the last one is repeated, so the read stays inside the
            // array.
            const double s1 = src[std::min(i0 + 1, src.size() - 1)];
            sum[p.start + j] += p.gain * (s0 + (s1 - s0) * frac);
        }
    }
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(sum[i]);
    return Finish(std::move(name), std::move(out));
}

} // namespace skewer::Synth
