#pragma once
// The root of every exception the program raises. Each failure class of the
// program derives from Exception and carries a user-readable Message.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message = {}) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Text that is not a number, or a format that does not fit its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A request for more memory than the machine can give.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
    using Exception::Exception;
};

// An argument outside the range an operation accepts.
class EArgumentError : public Exception {
public:
    using Exception::Exception;
};

// A silent abort: the operation declines without showing a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};
