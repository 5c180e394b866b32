#pragma once
// Images as tab-separated text (ffText) and comma-separated text (ffCsv), and
// chord tables in the same forms, for files and for the clipboard. Nothing of
// these formats is read back.
//
// Every image row is one line ended by CR LF, the pixels of the row and the
// channels of each pixel side by side; the rows of all frames follow each
// other (z fastest, then t). Values are written as their scalars show them:
// integers "%d", reals "%.8g", complex "re + iim" / "re - iim", colours
// "(r, g, b)". Tab text uses the user's decimal separator; CSV always uses a
// point and quotes colour values ("\"(r, g, b)\""), so that every value is one
// field for any CSV reader.
//
// Text is 8-bit in the ANSI code page (all ASCII but for a decimal separator
// the user chose) or, with Unicode on, UTF-16 little-endian. Output is
// gathered and written in large pieces.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"
#include "core/FormatDefs.h"
#include "files/FileStreams.h"
#include "files/ImageFiles.h"

// The text writer on a stream (not owned).
class TWriteTextData : public TWriteStream {
public:
    explicit TWriteTextData(TStream* AStream);
    ~TWriteTextData() override;

    bool Unicode() const { return FUnicode; }
    void SetUnicode(bool Value) { FUnicode = Value; }

    // The array as text (ffCsv: the comma form, any other id: the tab form);
    // nothing for a null array or one without memory.
    virtual void WriteUnicodeArray(const TArray& A, TFormatId FId);
    virtual void WriteAnsiArray(const TArray& A, TFormatId FId);
    // "Chord Table", a header line and one line of seven numbers per chord;
    // nothing for a table without chords.
    virtual void WriteUnicodeChordTable(const TChordTable& Table, TFormatId FId);
    virtual void WriteAnsiChordTable(const TChordTable& Table, TFormatId FId);
    // The UTF-16 byte-order mark in Unicode mode; nothing otherwise.
    virtual void WriteBOM();
    // The Unicode or the 8-bit form, as Unicode says.
    virtual void WriteArray(const TArray& A, TFormatId FId);
    virtual void WriteChordTable(const TChordTable& Table, TFormatId FId);
    // A terminating zero: two bytes in Unicode mode, one otherwise.
    virtual void WriteNullTerminator();

private:
    void PutArray(const TArray& A, TFormatId FId, bool Wide);
    void PutChordTable(const TChordTable& Table, TFormatId FId, bool Wide);
    void Flush(std::string_view Text, bool Wide);

    bool FUnicode = false;
};

// The tab-separated text writer (ffText).
class TWriteTextImage : public TWriteImage {
public:
    explicit TWriteTextImage(TStream* AStream);
    ~TWriteTextImage() override;

    TFormatId GetFormatId() const override { return ffText; }
    // The byte-order mark in Unicode mode.
    void BeginWrite() override;
    void WriteImage() override;
    void WritePalette() override {}
    void WriteAll() override;
    // Ends clipboard text with its terminating zero; files have none.
    virtual void Terminate();
    virtual void SetUnicode(bool Value) { FText->SetUnicode(Value); }

protected:
    std::unique_ptr<TWriteTextData> FText;
};

// The comma-separated text writer (ffCsv).
class TWriteCsvImage : public TWriteTextImage {
public:
    using TWriteTextImage::TWriteTextImage;
    void WriteImage() override;
};
