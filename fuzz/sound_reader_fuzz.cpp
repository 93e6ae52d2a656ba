// libFuzzer target: qv::fuzz::SoundReader (fuzz/FuzzReaders.cpp says what it reads
// and what counts as a finding).
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::fuzz::SoundReader(data, size);
    return 0;
}
