#include "platform/textzoom.h"

#include <QSettings>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<double, 13> kSteps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Factors closer than this are one step (a factor read back from text may differ in the last digit).
constexpr double kSame = 1e-6;

}  // namespace

int CTextZoom::Percent() const {
    return int(std::lround(m_factor * 100));
}

bool CTextZoom::Larger() {
    for (const double step : kSteps) {
        if (step > m_factor + kSame) {
            m_factor = step;
            return true;
        }
    }
    return false;
}

bool CTextZoom::Smaller() {
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
        if (*it < m_factor - kSame) {
            m_factor = *it;
            return true;
        }
    }
    return false;
}

bool CTextZoom::Reset() {
    if (m_factor == kDefault) return false;
    m_factor = kDefault;
    return true;
}

void CTextZoom::Load(const QSettings& settings) {
    bool ok = false;
    const double factor = settings.value(QLatin1String(kTextZoomKey)).toDouble(&ok);
    m_factor = ok && std::isfinite(factor) ? std::clamp(factor, kMin, kMax) : kDefault;
    // A factor that is one of the steps but for the last digit is that step.
    for (const double step : kSteps)
        if (std::abs(step - m_factor) < kSame) m_factor = step;
}

void CTextZoom::Save(QSettings& settings) const {
    settings.setValue(QLatin1String(kTextZoomKey), m_factor);
}
