// The exception classes the program raises and catches. Every one carries its
// message as UTF-8 text.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define MORPH_EXCEPTION(Name, Base)                                              \
    class Name : public Base {                                                   \
    public:                                                                      \
        explicit Name(const std::string& message) : Base(message) {}             \
    }

MORPH_EXCEPTION(EOutOfMemory, Exception);
MORPH_EXCEPTION(EConvertError, Exception);
MORPH_EXCEPTION(EInvalidGraphic, Exception);
MORPH_EXCEPTION(EInvalidGraphicOperation, Exception);
MORPH_EXCEPTION(EStreamError, Exception);
MORPH_EXCEPTION(EReadError, EStreamError);
MORPH_EXCEPTION(EWriteError, EStreamError);
MORPH_EXCEPTION(EFOpenError, EStreamError);
MORPH_EXCEPTION(EFCreateError, EStreamError);

#undef MORPH_EXCEPTION
