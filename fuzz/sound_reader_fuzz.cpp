// libFuzzer target: the sound readers (TMPEGaudio with its ID3v1 and ID3v2
// tags, TWaveReader as a WAVE and as an MP3 file) on arbitrary bytes. The
// readers report bad input through their fields and results only: any
// exception, a crash, a sanitizer report or a description that points
// outside the bytes is a finding.
#include <cstddef>
#include <cstdint>

#include "media/ID3v1.h"
#include "media/ID3v2.h"
#include "media/MPEGaudio.h"
#include "media/SoundReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::TMPEGaudio mpeg;
    mpeg.ReadFromBytes(data, size);
    if (mpeg.Frame().Found) {
        if (uint64_t(mpeg.ID3v2().Size()) > size) __builtin_trap();
        if (mpeg.Frame().FrameLength == 0) __builtin_trap();
        (void)mpeg.Duration();
        (void)mpeg.BitRate();
        (void)mpeg.FrameTotal();
    }
    qv::TID3v2 tag;
    tag.ReadFromBytes(data, size);
    if (tag.Size() > size) __builtin_trap();
    qv::TID3v1 v1;
    v1.ReadFromBytes(data, size);

    const qv::TWaveReader wave("fuzz.wav", data, size);
    if (uint64_t(wave.DataOffset()) + wave.DataSize() > size) __builtin_trap();
    if (uint64_t(wave.FmtOffset()) + wave.FmtSize() > size) __builtin_trap();
    const qv::TWaveReader mp3("fuzz.mp3", data, size);
    if (mp3.FormatTag() != 0 && mp3.DataSize() != size) __builtin_trap();
    return 0;
}
