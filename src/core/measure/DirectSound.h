#pragma once

// Where the direct sound starts, for band-limited channels too.
//
// A speaker, its crossovers and the distance to the microphone make a minimum-phase response
// delayed by the time of flight (reflections weaker than the direct sound keep it minimum phase).
// The arrival is that delay: the start of the minimum-phase response. It is found by comparing
// the measured spectrum with the minimum-phase spectrum of the same magnitude: what is left over
// is the delay. The peak of the impulse is no measure of it: a subwoofer's direct sound is a slow
// hump that rings with peaks of nearly one height, and its peak lies milliseconds after its start.
//
// The magnitude is only known where it stands out of the noise. Beyond that it is continued at the
// slope it had at the edge, in the frequency warped as the bilinear transform warps it, so that a
// crossover's roll-off goes on as the filter's own would. What a measurement cannot see at all
// (a notch buried in the noise) it cannot account for: a subwoofer's arrival is good to a few
// tenths of a sample when its roll-off is plain, to a few samples when it is not.

#include <complex>
#include <functional>
#include <optional>
#include <span>

namespace vantrel {

// How a measured impulse's direct sound is read, for a sweep, the live delay finder and a view
// alike: looked for at most kDirectSoundLeadMs before the strongest peak, its start read from
// kDirectSoundSpanMs of impulse after it, from the magnitude up to kDirectSoundMaxHz (above it the
// sound card's and the deconvolution's own roll-off would count as the speaker's).
inline constexpr double kDirectSoundLeadMs = 20.0;
inline constexpr double kDirectSoundSpanMs = 100.0;
inline constexpr double kDirectSoundMaxHz = 20000.0;

struct DirectSoundSearch {
    int SampleRate = 48000;
    // The search reaches this far before `Rough` (a peak lies after the start it belongs to).
    double LeadSamples = 1200.0;
    // The impulse taken after `Rough`: long enough for the direct sound to have died away.
    double SpanSamples = 4800.0;
    // Above this the magnitude is continued (the sound card's and the deconvolution's own
    // roll-off, which are no part of the speaker).
    double MaxHz = kDirectSoundMaxHz;
    // Response already known exactly and minimum phase (the deconvolution's band limit): taken out
    // of the magnitude before it is continued, and its phase put back. Empty: nothing known.
    std::function<std::complex<double>(double hz)> Known;
    // The part of `Known` put in on purpose within the band (a channel's EQ). How far the band is
    // trusted is judged without it: a new EQ changes the loudest part, and with it where the band
    // would end and how much of the roll-off is guessed, which moves the start of a band-limited
    // channel by samples. Empty: none.
    std::function<std::complex<double>(double hz)> Equalizer;
    // The level the channel was played at (its trim, 0 dB or less). How far the band's top is
    // trusted is judged as if it had played at full level, down to kLeastSnrDb of signal over
    // the noise: a new trim would otherwise end the band sooner and move a woofer's start by a
    // sample or two, as a new EQ would.
    double LevelDb = 0.0;
};

// DirectSoundSearch::Known for an impulse band-limited by `limit` and played through the
// amplifier's filters `played` (may be empty): a played value that is not a number is left out,
// and the played level is held within +-120 dB, so that a notch leaves something to divide by.
std::function<std::complex<double>(double hz)> KnownResponse(
    std::function<std::complex<double>(double hz)> limit,
    std::function<std::complex<double>(double hz)> played);

// The start of the direct sound in a circular impulse, in samples (fractional), near `rough` (the
// peak FindArrival finds). Nothing when the impulse does not allow it (all zero, too short, no
// band above the noise).
std::optional<double> FindDirectSound(std::span<const double> impulse, double rough,
                                      const DirectSoundSearch& search);

}  // namespace vantrel
