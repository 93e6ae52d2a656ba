// Byte streams: the abstract TStream and its memory and file forms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Transfer up to count bytes; return how many were transferred.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Move the position; returns the new position. Seeking before 0 raises.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();

    // Like Read/Write, but a short transfer raises EReadError / EWriteError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies count bytes from source's position; count 0 copies the whole
    // source from its start. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    // The stream holding bytes, positioned at their start.
    explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override { return int64_t(FData.size()); }

    void Clear();
    // Room for capacity bytes without moving the data; pages not yet
    // written take no memory.
    void Reserve(int64_t capacity);
    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }

    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& dest) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

enum class TFileMode {
    fmCreate,     // create or truncate, read-write
    fmOpenRead,   // existing file, read only
    fmOpenReadWrite,  // existing file, read-write
    fmCreateExclusive,  // create a new file; fails when the name exists, even as a link
};

// Bytes written between two starts of writing back (SetWriteBehind).
inline constexpr int64_t kWriteBehindBytes = int64_t(1) << 20;

// A file on disk; errors name the file and the system's reason.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    const std::string& FileName() const { return FFileName; }
    // Flush to disk; raises EWriteError on failure.
    void Flush();
    // For a file that will be flushed: what is written goes to disk in the
    // background, kWriteBehindBytes at a time, so that Flush has less left
    // to wait for.
    void SetWriteBehind(bool on) { FWriteBehind = on; }

private:
    void StartWriteBack();

    std::string FFileName;
    int FHandle = -1;
    bool FWriteBehind = false;
    int64_t FUnsent = 0;       // bytes written since writing back last started
    int64_t FWrittenBack = 0;  // file offset up to which it started
};

// A read-only view of bytes owned elsewhere.
class TBytesStream : public TStream {
public:
    TBytesStream(const uint8_t* data, int64_t size) : FData(data), FSize(size) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override { return FSize; }

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPosition = 0;
};

}  // namespace qv
