#include "Prediction.h"

#include <algorithm>

namespace vorn::resample {

std::vector<double> PredictBefore(std::span<const float> samples, std::size_t order, std::size_t count) {
    const std::size_t n = samples.size();
    double mean = 0;
    for (const float s : samples) mean += s;
    mean = n > 0 ? mean / static_cast<double>(n) : 0.0;

    // Burg's recursion over the orders: the forward and backward prediction
    // errors, in place, and the coefficients of the error filter
    // 1 + a[1] z^-1 + ... + a[m] z^-m. It stops early on a run too short for
    // the order, or once the errors hold no energy (digital silence, or a
    // signal the lower order already predicts exactly).
    std::vector<double> forward(n), backward(n);
    for (std::size_t i = 0; i < n; ++i) forward[i] = backward[i] = samples[i] - mean;
    std::vector<double> a{1.0}, before;
    for (std::size_t m = 1; m <= order && 2 * m <= n; ++m) {
        double cross = 0, energy = 0;
        for (std::size_t i = m; i < n; ++i) {
            cross += forward[i] * backward[i - 1];
            energy += forward[i] * forward[i] + backward[i - 1] * backward[i - 1];
        }
        if (!(energy > 0)) break;
        // Within -1 and 1, as 2|fb| <= f^2 + b^2; the clamp only catches
        // rounding.
        const double k = std::clamp(-2 * cross / energy, -1.0, 1.0);
        // From the end: each step reads the lower order's backward error
        // before the step below it overwrites it.
        for (std::size_t i = n - 1; i >= m; --i) {
            const double f = forward[i];
            forward[i] = f + k * backward[i - 1];
            backward[i] = backward[i - 1] + k * f;
        }
        before = a;
        a.push_back(k);
        for (std::size_t i = 1; i < m; ++i) a[i] = before[i] + k * before[m - i];
    }

    // The backward error filter is the forward one reversed, so each sample
    // before is foretold from the ones after it by the same coefficients.
    const std::size_t m = a.size() - 1;
    std::vector<double> y(count + m);
    for (std::size_t i = 0; i < m; ++i) y[count + i] = samples[i] - mean;
    for (std::size_t t = count; t-- > 0;) {
        double sum = 0;
        for (std::size_t i = 1; i <= m; ++i) sum -= a[i] * y[t + i];
        y[t] = sum;
    }
    y.resize(count);
    for (double& v : y) v += mean;
    return y;
}

void FadeIn(std::span<double> samples, std::size_t length) {
    length = std::min(length, samples.size());
    for (std::size_t i = 0; i < length; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(length);
        samples[i] *= u * u * u * (10 + u * (6 * u - 15));
    }
}

}  // namespace vorn::resample
