/*
 * Writes an image's memory block to the stream in one call.
 */
#include "files/RawFiles.h"

#include "files/FileErrors.h"

void TWriteExport::WriteImage() {
    if (FImage.IsNullOrFree()) throw EBitmapError(2);
    Stream->SetPosition(0);
    WriteToStream(FImage.Data(), FImage.DataSize());
}
