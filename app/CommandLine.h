// Command-line mode: one existing file named as the first argument is
// converted at once, with overwriting, without a window or a message.
#pragma once

#include <iosfwd>
#include <string>

#include "app/GifConverter.h"

namespace qv {

// Converts `argument` into its own folder, or into savedOutputFolder when the
// argument has no folder part. Prints where the movie went on out, or a
// one-line reason on err. Returns the exit status: 0 converted, 1 not,
// 128 + the signal's number when a stop signal ended the run.
int RunCommandLineConversion(const std::string& argument, const std::string& savedOutputFolder,
                             std::ostream& out, std::ostream& err,
                             TGifConverterOptions options = {});

}  // namespace qv
