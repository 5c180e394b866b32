#pragma once
// The errors of file readers, file writers, file commands and the clipboard.
// A failure carries a numeric code; its message comes from one code table
// (resource strings, so the language switcher translates them), the same code
// reading the same everywhere. The class tells the format, the code the
// failure:
//   EFileError
//     EImageFileError   image formats
//       ETiffError      TIFF reader and writer
//       EBitmapError    BMP reader and writer, raw export, JPEG type check
//       EPngError       PNG writer
//     EClipboardError   the clipboard
//     EVideoError       the movie writer and movie commands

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

class EImageFileError : public EFileError {
public:
    using EFileError::EFileError;
};
class ETiffError : public EImageFileError {
public:
    using EImageFileError::EImageFileError;
};
class EBitmapError : public EImageFileError {
public:
    using EImageFileError::EImageFileError;
};
class EPngError : public EImageFileError {
public:
    using EImageFileError::EImageFileError;
};
class EClipboardError : public EFileError {
public:
    using EFileError::EFileError;
};
class EVideoError : public EFileError {
public:
    using EFileError::EFileError;
};

// The table text of a code; "General file error" for codes without a text.
std::string FileErrorMessage(std::int32_t Code);
// The table text of a code followed by the reason: "Invalid image file: ...".
std::string FileErrorMessage(std::int32_t Code, const std::string& Reason);

// Raises an error of class E and Code whose message gives Reason after the
// table text, so that the user learns what is wrong, not only that it is.
template <class E = EFileError>
[[noreturn]] void RaiseFileError(std::int32_t Code, const std::string& Reason) {
    E e(Code);
    e.SetMessage(FileErrorMessage(Code, Reason));
    throw e;
}

// Shows a file error to the user: a modal error box with one OK button whose
// text is Msg, a line break (CR LF) and Detail (Msg alone for an empty
// Detail). The open command calls it with
// the message of the error and the file name. The box goes through the
// presenter in force: the program installs the desktop one
// (files/widgets/FileErrorBox.h); with none the text goes to the debugger
// output, so that no failure passes unseen.
using TFileErrorPresenter = void (*)(const std::string& Text);
void ShowFileError(const std::string& Msg, const std::string& Detail);
// The presenter in force (nullptr: none); returns the previous one.
TFileErrorPresenter SetFileErrorPresenter(TFileErrorPresenter Presenter);
