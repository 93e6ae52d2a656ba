// What the window's 选项 menu lets a user choose about the movies it writes,
// and converters made with those choices.
#pragma once

#include <functional>
#include <memory>

#include "app/ConversionRun.h"
#include "app/GifConverter.h"

namespace qv {

struct TConversionChoices {
    bool Loop = false;           // play as often as the GIF says (--loop)
    bool BrowserTiming = false;  // frame times as browsers show them (--timing browser)
    bool Compact = false;        // only what changes on the stage (--compact)
};

// Makes the converter of one run, given the choices at its start.
using TChoiceConverterFactory = std::function<std::unique_ptr<TFileConverter>(const TConversionChoices&)>;

// `base` with the choices put on top of it.
TGifConverterOptions WithChoices(TGifConverterOptions base, const TConversionChoices& choices);

// Converters of `base` options with the choices of each run.
TChoiceConverterFactory ChoiceConverterFactory(TGifConverterOptions base);

}  // namespace qv
