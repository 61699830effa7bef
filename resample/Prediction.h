// What a recording most likely held before its first sample, for a filter
// that has to meet the first sample as if it had been running. Built with
// floating-point contraction off (CMakeLists.txt): a fused multiply-add
// rounds once where separate ones round twice, and the prediction, which
// continues slow cycles from closely spaced samples, carries such a
// difference on; ARM's build would not give x86-64's figures.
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

// The first `length` of `samples` faded in from 0 by 6u^5 - 15u^4 + 10u^3,
// whose slope and curvature are 0 at both ends: the fade itself gives a
// filter no corner to ring on. A polynomial, as no two maths libraries
// round a cosine alike.
void FadeIn(std::span<double> samples, std::size_t length);

}  // namespace vorn::resample
