#pragma once
#include <string_view>

#include "engine/render/DrawList.hpp"
#include "types/Math.hpp"

namespace skewer {

// How text is measured. A backend installs the real font engine; without one, text is measured
// by estimate (0.55 em per character, 1.17 em per line) so that layouts stay usable.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width of the widest line and height of all lines ("\n" breaks lines), in pixels at this size.
    virtual Vec2 Measure(std::string_view text, int pixelSize, bool bold, FontFace face) = 0;
    // Distance from one line to the next, in pixels.
    virtual float LineHeight(int pixelSize, bool bold, FontFace face) = 0;
    // Whether real font files are in use.
    virtual bool Available() = 0;
};

// The UI's text measurement, through the installed measurer.
class Fonts {
public:
    static Vec2 Measure(std::string_view text, int pixelSize, bool bold, FontFace face = FontFace::Body);
    static float LineHeight(int pixelSize, bool bold, FontFace face = FontFace::Body);
    static bool Available();

    // The backend's measurer (it must outlive the app); null goes back to the estimate. Reset to
    // the estimate when an app is torn down.
    static void SetMeasurer(TextMeasurer* measurer);

    // The estimate, for measurers whose font files are missing.
    static Vec2 EstimateMeasure(std::string_view text, int pixelSize);
    static float EstimateLineHeight(int pixelSize);
};

} // namespace skewer
