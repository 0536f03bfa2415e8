// The text size of the book view: a zoom factor stepped larger, smaller or back to
// 100 %, kept in the profile store (QSettings) under group "View", key "textZoom".
#pragma once

class QSettings;

class CTextZoom {
public:
    static constexpr double kDefault = 1.0;
    static constexpr double kMin = 0.5;
    static constexpr double kMax = 3.0;

    double Factor() const { return m_factor; }
    int Percent() const;

    // One step up or down the scale 50 67 75 80 90 100 110 125 150 175 200 250 300 %;
    // a factor between steps goes to the next step in that direction. False when
    // already at the end (the command can be disabled then).
    bool Larger();
    bool Smaller();
    // Back to 100 %; false when it already was.
    bool Reset();
    bool CanGoLarger() const { return m_factor < kMax; }
    bool CanGoSmaller() const { return m_factor > kMin; }
    bool IsDefault() const { return m_factor == kDefault; }

    // Reads the factor: a number outside kMin..kMax is brought inside, anything that
    // is not a number reads as 100 %.
    void Load(const QSettings& settings);
    void Save(QSettings& settings) const;

private:
    double m_factor = kDefault;
};

// The profile key of the factor.
inline constexpr const char* kTextZoomKey = "View/textZoom";
