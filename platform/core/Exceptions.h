// The exception classes the program raises and catches. Every one carries its
// message as UTF-8 text.
#pragma once

#include <new>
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

// The words of an exception that may be shown to the user: the message of
// the program's own exceptions (Exception and its kin), "内存不足" for an
// allocation failure, and `otherwise` for anything else, whose own text is a
// library's, in English.
inline std::string ShownText(const std::exception& e, const std::string& otherwise) {
    if (dynamic_cast<const Exception*>(&e)) return e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "内存不足";
    return otherwise;
}
