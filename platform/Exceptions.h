// Exception root and the stream and file error classes.
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// Root of every error this program raises; carries a message for the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A stream or file error; SystemError() is the errno behind it, 0 when none.
class EStreamError : public Exception {
public:
    explicit EStreamError(const std::string& message, int systemError = 0)
        : Exception(message), FSystemError(systemError) {}
    int SystemError() const { return FSystemError; }

private:
    int FSystemError;
};
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };

// A bitmap, palette or image file that cannot be made or read.
class EInvalidGraphic : public Exception { using Exception::Exception; };

// Memory for a bitmap or buffer could not be had.
class EOutOfMemory : public Exception { using Exception::Exception; };

// The silent abort: stops an operation without an error being shown; code
// that starts such operations swallows it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};

}  // namespace qv
