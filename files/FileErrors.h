#pragma once
// The errors of file readers, file writers, file commands and the clipboard.
// A failure carries a numeric code; its message comes from one code table
// (resource strings, so the language switcher translates them), the same code
// reading the same everywhere. Codes used so far: 1 a read that got fewer
// bytes than asked, 2 a short write, 70 a clipboard format announced without
// data. Further classes of the family come with the file formats.

#include <cstdint>
#include <string>

#include "platform/base/Exceptions.h"

class EFileError : public Exception {
public:
    // The message is the table text of Code; Sz never changes it.
    explicit EFileError(std::int32_t Code, const std::string& Sz = {});
    // An error with the free message Sz and code 500.
    static EFileError CreateExt(const std::string& Sz);
    std::int32_t Code() const { return FCode; }

private:
    struct TFreeText {};
    EFileError(TFreeText, const std::string& Sz) : Exception(Sz), FCode(500) {}
    std::int32_t FCode;
};

class EClipboardError : public EFileError {
public:
    using EFileError::EFileError;
};

// The table text of a code; "General file error" for codes without a text.
std::string FileErrorMessage(std::int32_t Code);
