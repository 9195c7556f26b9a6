/*
 * Wraps FFTW for one real transform size, with aligned buffers owned by the object, a forward plan
 * made at construction and an inverse plan made on first use. Every planner call and plan
 * destruction takes one process-wide mutex. MinimumPhase runs a RealFft inverse and then forward
 * to turn a log magnitude into a phase.
 */
#include "core/measure/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace vantrel {

namespace {

std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Sizes below 2 are raised to 2, so Bins() is at least 2.
RealFft::RealFft(std::size_t size) : m_size(size < 2 ? 2 : size) {
    const int n = static_cast<int>(m_size);
    std::lock_guard lock(PlannerMutex());
    m_time = fftw_alloc_real(m_size);
    auto* spectrum = fftw_alloc_complex(Bins());
    m_spectrum = reinterpret_cast<std::complex<double>*>(spectrum);
    // Estimated plans: measuring would cost seconds at these sizes and overwrite the buffers.
    m_forward = fftw_plan_dft_r2c_1d(n, m_time, spectrum, FFTW_ESTIMATE);
}

RealFft::~RealFft() {
    std::lock_guard lock(PlannerMutex());
    fftw_destroy_plan(static_cast<fftw_plan>(m_forward));
    if (m_inverse != nullptr) {
        fftw_destroy_plan(static_cast<fftw_plan>(m_inverse));
    }
    fftw_free(m_time);
    fftw_free(m_spectrum);
}

void RealFft::Forward() { fftw_execute(static_cast<fftw_plan>(m_forward)); }

void RealFft::Inverse() {
    // Planned on first use: most transforms only go forward, and planning costs milliseconds.
    if (m_inverse == nullptr) {
        std::lock_guard lock(PlannerMutex());
        m_inverse = fftw_plan_dft_c2r_1d(static_cast<int>(m_size),
                                         reinterpret_cast<fftw_complex*>(m_spectrum), m_time,
                                         FFTW_ESTIMATE);
    }
    fftw_execute(static_cast<fftw_plan>(m_inverse));
}

std::vector<double> MinimumPhase(RealFft& fft, std::span<const double> logMagnitude) {
    const std::size_t size = fft.Size();
    const std::size_t bins = std::min(fft.Bins(), logMagnitude.size());
    // Bins past the given values stay zero, and every bin is real: a zero-phase log spectrum.
    std::fill(fft.Spectrum(), fft.Spectrum() + fft.Bins(), 0.0);
    for (std::size_t k = 0; k < bins; ++k) fft.Spectrum()[k] = logMagnitude[k];
    fft.Inverse();
    double* cepstrum = fft.Time();
    const double norm = 1.0 / static_cast<double>(size);
    // Undoes the unscaled inverse and folds the cepstrum onto its causal half: for size 8, n 1 to
    // 3 are doubled, n 4 is kept once and n 5 to 7 are cleared.
    cepstrum[0] *= norm;
    for (std::size_t n = 1; n < size; ++n) {
        cepstrum[n] *= n < (size + 1) / 2 ? 2.0 * norm : (2 * n == size ? norm : 0.0);
    }
    // The transform of the folded cepstrum is the complex log spectrum, whose imaginary part is
    // the phase.
    fft.Forward();
    std::vector<double> phase(fft.Bins());
    for (std::size_t k = 0; k < phase.size(); ++k) phase[k] = fft.Spectrum()[k].imag();
    return phase;
}

std::size_t FastFftSize(std::size_t atLeast) {
    if (atLeast <= 2) {
        return 2;
    }
    // Counts up until 2, 3 and 5 divide n down to 1; 97 gives 100.
    for (std::size_t n = atLeast;; ++n) {
        std::size_t rest = n;
        for (std::size_t p : {2u, 3u, 5u}) {
            while (rest % p == 0) {
                rest /= p;
            }
        }
        if (rest == 1) {
            return n;
        }
    }
}

}  // namespace vantrel
