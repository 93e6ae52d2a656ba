/*
 * Implements the byte streams. TStream builds Size, the whole-buffer calls and CopyFrom on the
 * four virtual primitives. TMemoryStream keeps a vector and a position, TFileStream forwards to a
 * POSIX descriptor, and TBytesStream reads a borrowed buffer. The memory and bytes streams share
 * ResolveSeek, which allows positions past the end but none below zero; the file stream leaves
 * that check to lseek. Failures of system calls raise exceptions carrying errno and its text.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace qv {

namespace {

std::string SystemReason(int err) { return std::strerror(err); }

// Example: offset -5 from soCurrent at position 3 gives base 3 < 5 and raises, while offset 10
// from soEnd on 4 bytes gives 14, which is allowed. The second test keeps base + offset from
// overflowing.
int64_t ResolveSeek(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent   ? position
                                                      : size;
    if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset))
        throw EStreamError("Seek outside the stream");
    return base + offset;
}

}  // namespace

// --- TStream ---------------------------------------------------------------

int64_t TStream::Size() {
    // Measures by seeking to the end and back, so a failing Seek raises here, and the position is
    // restored only when both earlier seeks succeed.
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count < 0) throw EReadError("Stream read error");
    // Count 0 never reaches Read, even with a null buffer.
    if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0) throw EWriteError("Stream write error");
    if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // Count 0 rewinds the source and takes its whole size, so an empty source copies nothing and
    // returns 0.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (count < 0) throw EReadError("Stream read error");
    const int64_t total = count;
    // At most 64 KiB is held at once; a 100000-byte copy runs as 65536 bytes, then 34464.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(count, 1 << 16)));
    while (count > 0) {
        int64_t n = std::min<int64_t>(count, int64_t(buffer.size()));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return total;
}

// --- TMemoryStream ---------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // At or past the end this yields 0 rather than raising; ReadBuffer turns that into EReadError
    // for a nonzero count.
    if (count <= 0 || FPosition >= int64_t(FData.size())) return 0;
    int64_t n = std::min<int64_t>(count, int64_t(FData.size()) - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    int64_t end = FPosition + count;
    // Writing after a seek past the end grows the vector, and resize zero-fills the gap.
    if (end > int64_t(FData.size())) FData.resize(size_t(end));
    std::memcpy(FData.data() + FPosition, buffer, size_t(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = ResolveSeek(offset, origin, FPosition, int64_t(FData.size()));
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Invalid stream size");
    FData.resize(size_t(newSize));
    // Shrinking pulls the position back to the new end, so a Read there returns 0.
    if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
    FData.clear();
    // shrink_to_fit asks the vector to give back its capacity, not only its contents.
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::Reserve(int64_t capacity) {
    if (capacity > int64_t(FData.size())) FData.reserve(size_t(capacity));
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // Reads the source's whole content from its start, whatever its current position, and leaves
    // this stream at 0.
    source.SetPosition(0);
    int64_t size = source.Size();
    SetSize(size);
    FPosition = 0;
    source.ReadBuffer(FData.data(), size);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
    dest.WriteBuffer(FData.data(), int64_t(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, TFileMode::fmCreate);
    SaveToStream(file);
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    // O_CLOEXEC keeps the descriptor from passing into programs started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
        case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case TFileMode::fmOpenRead: flags |= O_RDONLY; break;
        case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
        case TFileMode::fmCreateExclusive: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    // The 0644 mode applies only when the call creates the file, and the process umask still
    // reduces it.
    FHandle = ::open(fileName.c_str(), flags, 0644);
    if (FHandle < 0) {
        int err = errno;
        bool creating = mode == TFileMode::fmCreate || mode == TFileMode::fmCreateExclusive;
        std::string msg = std::string(creating ? "Cannot create file \"" : "Cannot open file \"") +
                          fileName + "\". " + SystemReason(err);
        if (creating) throw EFCreateError(msg, err);
        throw EFOpenError(msg, err);
    }
    struct stat st{};
    // A read-only open of a directory succeeds, so it is rejected here with EISDIR after the
    // descriptor is closed.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(EISDIR), EISDIR);
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count) {
        // Each call asks for at most 1 GiB. EINTR retries, and 0 means end of file, so the count
        // returned can be short.
        ssize_t n = ::read(FHandle, p + done, size_t(std::min<int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            throw EReadError("Cannot read file \"" + FFileName + "\". " + SystemReason(err), err);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = ::write(FHandle, p + done, size_t(std::min<int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            throw EWriteError("Cannot write file \"" + FFileName + "\". " + SystemReason(err), err);
        }
        // A zero return ends the loop instead of retrying, and WriteBuffer then sees the short
        // count.
        if (n == 0) break;
        done += n;
    }
    if (FWriteBehind) {
        FUnsent += done;
        if (FUnsent >= kWriteBehindBytes) StartWriteBack();
    }
    return done;
}

void TFileStream::StartWriteBack() {
    FUnsent = 0;
#ifdef __linux__
    // Example: after 1 MiB written from offset 0, the range 0 to 1048576 is started and
    // FWrittenBack moves to 1048576. After a seek back, end is at or below FWrittenBack, so
    // nothing new starts.
    const off_t end = ::lseek(FHandle, 0, SEEK_CUR);
    // Only a hint: Flush still waits for everything and reports errors.
    if (end > FWrittenBack) ::sync_file_range(FHandle, FWrittenBack, end - FWrittenBack, SYNC_FILE_RANGE_WRITE);
    FWrittenBack = std::max<int64_t>(FWrittenBack, end);
#endif
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent   ? SEEK_CUR
                                                    : SEEK_END;
    // lseek allows positions past the end but rejects a negative result with EINVAL, which raises
    // here.
    off_t r = ::lseek(FHandle, off_t(offset), whence);
    if (r < 0) {
        const int err = errno;
        throw EStreamError("Cannot seek in file \"" + FFileName + "\". " + SystemReason(err), err);
    }
    return int64_t(r);
}

void TFileStream::SetSize(int64_t newSize) {
    if (::ftruncate(FHandle, off_t(newSize)) != 0) {
        const int err = errno;
        throw EStreamError("Cannot resize file \"" + FFileName + "\". " + SystemReason(err), err);
    }
}

void TFileStream::Flush() {
    // fsync waits for data and metadata to reach the device and reports errors from earlier
    // write-back.
    if (::fsync(FHandle) != 0) {
        const int err = errno;
        throw EWriteError("Cannot write file \"" + FFileName + "\". " + SystemReason(err), err);
    }
}

// --- TBytesStream ----------------------------------------------------------

int64_t TBytesStream::Read(void* buffer, int64_t count) {
    // FData is borrowed and must outlive the stream; positions at or past FSize read nothing.
    if (count <= 0 || FPosition >= FSize) return 0;
    int64_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// This and SetSize raise unconditionally; only Read and Seek act on the bytes.
int64_t TBytesStream::Write(const void*, int64_t) {
    throw EWriteError("Stream is read-only");
}

int64_t TBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = ResolveSeek(offset, origin, FPosition, FSize);
    return FPosition;
}

void TBytesStream::SetSize(int64_t) { throw EWriteError("Stream is read-only"); }

}  // namespace qv
