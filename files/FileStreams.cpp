/*
 * Moves exact byte counts between memory and a stream and turns a shortfall into a file error. A
 * TCustomStream takes the whole 64-bit count in one call; any other stream, whose Read and Write
 * take 32-bit counts, is served in pieces through TransferInPieces. The two text writers only
 * prepare bytes and go through WriteToStream, so its check covers them too.
 */
#include "files/FileStreams.h"

#include <vector>

#include "core/Streams.h"
#include "files/FileErrors.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SReadCutShort, "%s: the file ends after %d bytes, but %d bytes are to be read at byte %d");

}  // namespace

TReadStream::TReadStream(TStream* AStream) : Stream(AStream) { Stream->SetPosition(0); }

void TReadStream::ReadFromStream(void* Buffer, std::int64_t nBytes) {
    if (nBytes < 0) throw EFileError(1);
    auto* p = static_cast<std::uint8_t*>(Buffer);
    // Noted before the read, which moves the position. A read of 8 bytes at 96 in a 100-byte file
    // then reports 100, 8 and 96.
    const std::int64_t at = Stream->Position();
    std::int64_t got;
    if (auto* custom = dynamic_cast<TCustomStream*>(Stream))
        got = custom->ReadEx(p, nBytes);
    else
        got = TransferInPieces(nBytes, [&](std::int64_t at, std::int32_t n) { return Stream->Read(p + at, n); });
    if (got != nBytes) {
        // the reason: where the file ends and what was to be read past it
        EFileError e(1);
        e.SetMessage(Format(LoadResString(SReadCutShort), {e.Message(), Stream->Size(), nBytes, at}));
        throw e;
    }
}

void TWriteStream::WriteToStream(const void* Buffer, std::int64_t nBytes) {
    if (nBytes < 0) throw EFileError(2);
    const auto* p = static_cast<const std::uint8_t*>(Buffer);
    std::int64_t put;
    if (auto* custom = dynamic_cast<TCustomStream*>(Stream))
        put = custom->WriteEx(p, nBytes);
    else
        put = TransferInPieces(nBytes, [&](std::int64_t at, std::int32_t n) { return Stream->Write(p + at, n); });
    if (put != nBytes) throw EFileError(2);
}

void TWriteStream::WriteAnsiTextToStream(const RawByteString& s) { WriteToStream(s.data(), std::int64_t(s.size())); }

void TWriteStream::WriteUnicodeTextToStream(const std::string& s) {
    const std::u16string units = Utf8ToUtf16(s);
    std::vector<std::uint8_t> bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Low byte first on any machine: U+20AC is stored as AC 20. A character beyond U+FFFF is
        // two units, so it takes four bytes.
        bytes[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    WriteToStream(bytes.data(), std::int64_t(bytes.size()));
}
