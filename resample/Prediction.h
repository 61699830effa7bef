// What a recording most likely held before its first sample, for a filter
// that has to meet the first sample as if it had been running.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vorn::resample {

// The `count` samples before `samples`, oldest first: a linear predictor of
// `order` fitted to `samples` by Burg's method, run backwards from their
// start. Burg's predictor is stable (each of its reflection coefficients
// lies within -1 and 1), so what it foretells does not build up. It carries
// a sum of steady sinusoids, such as mains hum and its harmonics, on with
// their phases next to the start, and drifts slowly farther back (their
// cycles are long against the sample rate); what it cannot foretell (noise,
// a voice's detail) dies away. The mean of `samples` is taken out before
// the fit and added back, so a level goes on as it is.
std::vector<double> PredictBefore(std::span<const float> samples, std::size_t order, std::size_t count);

}  // namespace vorn::resample
