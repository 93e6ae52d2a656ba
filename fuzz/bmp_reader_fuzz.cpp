// libFuzzer target: qv::fuzz::BmpReader (fuzz/FuzzReaders.cpp says what it reads
// and what counts as a finding).
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::fuzz::BmpReader(data, size);
    return 0;
}
