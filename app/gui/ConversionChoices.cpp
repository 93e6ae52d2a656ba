/*
 * Puts the window's three menu choices on top of a base option set and wraps the result in a
 * factory that makes one GIF converter per run. All other base options pass through unchanged.
 */
#include "app/gui/ConversionChoices.h"

namespace qv {

TGifConverterOptions WithChoices(TGifConverterOptions base, const TConversionChoices& choices) {
    base.Loop = choices.Loop;
    base.Timing = choices.BrowserTiming ? TMovieTiming::Browser : TMovieTiming::Classic;
    base.Compact = choices.Compact;
    return base;
}

TChoiceConverterFactory ChoiceConverterFactory(TGifConverterOptions base) {
    // The base options are captured by value, so later changes to the caller's copy never reach
    // the converters this factory makes.
    return [base](const TConversionChoices& choices) {
        return std::make_unique<TGifConverter>(WithChoices(base, choices));
    };
}

}  // namespace qv
