#pragma once

// The one place that talks to FFTW: a real-input transform of one size with its own aligned
// buffers. Planning is serialised, as FFTW's planner is not thread-safe; executing is not, so
// each thread uses its own object.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace vantrel {

class RealFft {
public:
    explicit RealFft(std::size_t size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t Size() const { return m_size; }
    std::size_t Bins() const { return m_size / 2 + 1; }
    double* Time() { return m_time; }
    std::complex<double>* Spectrum() { return m_spectrum; }

    // Time() to Spectrum().
    void Forward();
    // Spectrum() to Time(), not scaled: the samples come back multiplied by Size(). The spectrum
    // is used up.
    void Inverse();

private:
    std::size_t m_size;
    double* m_time = nullptr;
    std::complex<double>* m_spectrum = nullptr;
    void* m_forward = nullptr;
    void* m_inverse = nullptr;
};

// The phase, radians per bin, of the minimum-phase spectrum whose log magnitude (natural log) is
// `logMagnitude`, one value per bin of `fft`, through the folded cepstrum. Uses `fft` up.
std::vector<double> MinimumPhase(RealFft& fft, std::span<const double> logMagnitude);

// The smallest n >= `atLeast` whose only prime factors are 2, 3 and 5: FFTW is fast there, and it
// wastes far less than rounding up to a power of two.
std::size_t FastFftSize(std::size_t atLeast);

}  // namespace vantrel
