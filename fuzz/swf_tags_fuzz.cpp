// libFuzzer target: qv::fuzz::SwfTags (fuzz/FuzzReaders.cpp says what it reads
// and what counts as a finding).
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::fuzz::SwfTags(data, size);
    return 0;
}
